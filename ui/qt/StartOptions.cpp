// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/StartOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include "common/VersionText.h"
#include "ui/bench/BenchOptions.h"
#include "ui/qt/QtText.h"

namespace lirandol {

ParsedStart ParseStartOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Находит монетоприёмник EU2 на последовательных портах и записывает в него образ данных "
        "монет."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption simulate(
        QStringLiteral("simulate"),
        QStringLiteral("Запустить виртуальный монетоприёмник и искать только на его порту."));
    const QCommandLineOption ports(
        QStringLiteral("ports"),
        QStringLiteral("Искать только на этих портах, в этом порядке (через запятую)."),
        QStringLiteral("ИМЯ,ИМЯ,..."));
    const QCommandLineOption bench(
        QStringLiteral("bench"),
        QStringLiteral("Окно стенда: прошивать каждый подключаемый монетоприёмник, много сразу."));
    const QCommandLineOption journal(
        QStringLiteral("journal"),
        QStringLiteral("С --bench: дописывать в этот файл CSV по строке на каждую попытку."),
        QStringLiteral("ФАЙЛ"));
    const QCommandLineOption count(
        QStringLiteral("count"),
        QStringLiteral("С --bench: закончить, когда прошито столько монетоприёмников."),
        QStringLiteral("N"));
    parser.addOption(simulate);
    parser.addOption(ports);
    parser.addOption(bench);
    parser.addOption(journal);
    parser.addOption(count);

    ParsedStart parsed;
    auto usageError = [&parsed](const QString& text) {
        parsed.outcome = ParsedStart::Outcome::UsageError;
        parsed.text = text;
        return parsed;
    };
    if (!parser.parse(arguments)) {
        return usageError(parser.errorText());
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        parsed.outcome = ParsedStart::Outcome::Help;
        parsed.text = parser.helpText();
        return parsed;
    }
    if (parser.isSet(version)) {
        parsed.outcome = ParsedStart::Outcome::Version;
        parsed.text = QString::fromStdString(
            VersionText(QCoreApplication::applicationName().toStdString(),
                        QCoreApplication::applicationVersion().toStdString()));
        return parsed;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return usageError(QStringLiteral("Лишний аргумент: ") +
                          parser.positionalArguments().first());
    }
    parsed.options.simulate = parser.isSet(simulate);
    parsed.options.bench = parser.isSet(bench);
    if ((parser.isSet(journal) || parser.isSet(count)) && !parsed.options.bench) {
        return usageError(QStringLiteral("--journal и --count задаются только с --bench"));
    }
    if (parser.isSet(journal)) {
        parsed.options.journal = ToStdString(parser.value(journal));
        if (parsed.options.journal.empty()) {
            return usageError(QStringLiteral("Пустое имя журнала"));
        }
    }
    if (parser.isSet(count)) {
        const std::string value = ToStdString(parser.value(count));
        parsed.options.count = BenchCountOf(value);
        if (!parsed.options.count) {
            return usageError(ToQString(BadBenchCountText(value)));
        }
    }
    if (parser.isSet(ports)) {
        if (parsed.options.simulate) {
            return usageError(QStringLiteral("--simulate и --ports вместе не задаются"));
        }
        std::vector<std::string> names;
        for (const QString& value : parser.values(ports)) {
            for (const QString& name : value.split(QLatin1Char(','))) {
                if (name.trimmed().isEmpty()) {
                    return usageError(QStringLiteral("Пустое имя порта в --ports"));
                }
                names.push_back(ToStdString(name.trimmed()));
            }
        }
        parsed.options.ports = std::move(names);
    }
    return parsed;
}

}  // namespace lirandol
