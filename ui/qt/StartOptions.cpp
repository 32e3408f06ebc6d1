// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/StartOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include "common/VersionText.h"
#include "ui/CommandLineWords.h"
#include "ui/HelpLayout.h"
#include "ui/bench/BenchOptions.h"
#include "ui/qt/QtText.h"

namespace lirandol {

namespace {

// One option of the program, as its help shows it and the parser takes it. A new option is a new
// line here (and what it does, below).
struct StartOption {
    // The last name is always the long one: ParseStartOptions looks options up by `names.last()`.
    QStringList names;  // a letter and a word, or a word
    // A non-empty value name makes QCommandLineOption take a value, and the help shows it after
    // the names.
    QString valueName;  // empty for a flag
    QString description;
    // The exclusions are listed on both sides, e.g. simulate and ports. The check stops at the
    // first pair it finds set, so that pair is reported once.
    QStringList excludes;  // the options it may not be given with, by their long names
};

const std::vector<StartOption>& StartOptionTable() {
    // Built once. Its order is the order of the help and of the exclusion checks.
    static const std::vector<StartOption> options = {
        {{QStringLiteral("h"), QStringLiteral("help")},
         {},
         QStringLiteral("Показать эту справку."),
         {}},
        {{QStringLiteral("v"), QStringLiteral("version")},
         {},
         QStringLiteral("Показать версию программы."),
         {}},
        {{QStringLiteral("simulate")},
         {},
         QStringLiteral("Запустить виртуальный монетоприёмник и искать только на его порту."),
         {QStringLiteral("ports")}},
        {{QStringLiteral("ports")},
         QStringLiteral("ИМЯ,ИМЯ,..."),
         QStringLiteral("Искать только на этих портах, в этом порядке (через запятую)."),
         {QStringLiteral("simulate")}},
        {{QStringLiteral("bench")},
         {},
         QStringLiteral("Окно стенда: прошивать каждый подключаемый монетоприёмник, много сразу."),
         {}},
        {{QStringLiteral("journal")},
         QStringLiteral("ФАЙЛ"),
         QStringLiteral("С --bench: дописывать в этот файл CSV по строке на каждую попытку."),
         {}},
        {{QStringLiteral("count")},
         QStringLiteral("ЧИСЛО"),
         QStringLiteral("С --bench: закончить, когда прошито столько монетоприёмников."),
         {}},
    };
    return options;
}

std::string Dashed(const QString& name) {
    // A one-letter name gets one dash and a longer name two: "h" becomes "-h", "ports" becomes
    // "--ports".
    return (name.size() == 1 ? "-" : "--") + ToStdString(name);
}

std::vector<std::string> AllOptionNames() {
    // Every name of every option, dashed, in table order. UnknownOptionText gets them as the known
    // names, which it can suggest from.
    std::vector<std::string> names;
    for (const StartOption& option : StartOptionTable()) {
        for (const QString& name : option.names) {
            names.push_back(Dashed(name));
        }
    }
    return names;
}

// Matches only the dashed form, e.g. "--journal". For any other text it returns nullptr.
const StartOption* FindOption(const QString& dashed) {
    for (const StartOption& option : StartOptionTable()) {
        for (const QString& name : option.names) {
            if (ToQString(Dashed(name)) == dashed) {
                return &option;
            }
        }
    }
    return nullptr;
}

std::string HelpText(std::size_t width) {
    std::vector<HelpEntry> options;
    for (const StartOption& option : StartOptionTable()) {
        std::string term;
        for (const QString& name : option.names) {
            // Names are joined with commas and the value name follows: "-h, --help" or "--ports
            // ИМЯ,ИМЯ,...".
            term += (term.empty() ? "" : ", ") + Dashed(name);
        }
        if (!option.valueName.isEmpty()) {
            term += " " + ToStdString(option.valueName);
        }
        HelpEntry entry{term, ToStdString(option.description), {}};
        if (!option.excludes.isEmpty()) {
            std::string others;
            for (const QString& name : option.excludes) {
                others += (others.empty() ? "" : ", ") + Dashed(name);
            }
            // Adds a note listing the excluded options, e.g. "Нельзя вместе с: --ports." under
            // --simulate.
            entry.notes.push_back("Нельзя вместе с: " + others + ".");
        }
        options.push_back(entry);
    }
    const std::vector<std::pair<std::string, std::string>> examples = {
        {"Искать монетоприёмник только на двух портах, по порядку",
         "lirandol --ports ttyUSB0,ttyS0"},
        {"Попробовать без монетоприёмника, на виртуальном", "lirandol --simulate"},
        {"Стенд: прошивать каждый подключаемый монетоприёмник и вести журнал",
         "lirandol --bench --journal журнал.csv"},
    };
    std::string examplesText;
    for (const auto& [purpose, command] : examples) {
        // Each purpose ends in a colon and has its command wrapped under it, in list order.
        examplesText += WrapText(purpose + ":", width, 2) + WrapCommand(command, width, 4);
    }
    // These must match the statuses the program returns: 1 is kExitNoDisplay and kExitDisplayLost,
    // 2 is kExitUsage, 3 is kExitNoSimulation.
    const std::vector<HelpEntry> statuses = {
        {"0", "Окно закрыто.", {}},
        {"1", "Нет дисплея для окна, или связь с дисплеем потеряна.", {}},
        {"2", "Ошибка в командной строке, или не удаётся записать стандартный вывод.", {}},
        {"3", "Не удалось запустить виртуальный монетоприёмник (--simulate).", {}},
        {"128+n",
         "Работу остановил сигнал номер n: 130 после Ctrl+C, 129 после закрытия терминала, 143 "
         "после SIGTERM.",
         {}},
    };
    // The sections are separated by blank lines: description, usage, options, examples, exit
    // statuses.
    return WrapText(
               "lirandol находит монетоприёмник EU2 на последовательных портах компьютера и "
               "записывает в его память встроенный образ данных монет: «Найти порт», затем "
               "«Прошить». Без окна работает lirandol-cli.",
               width) +
           "\n" + WrapText("Использование: lirandol [ПАРАМЕТРЫ]", width) + "\nПараметры:\n" +
           HelpList(options, width) + "\nПримеры:\n" + examplesText + "\nКоды завершения:\n" +
           HelpList(statuses, width);
}

// The parser's own message for what it refused, in Russian, for the forms it has besides an
// unknown option.
std::string ParserProblem(const QString& errorText) {
    // Anchored to the whole of Qt's English error text. Any other text falls through to the
    // general "ошибка в командной строке" form.
    static const QRegularExpression missing(QStringLiteral("^Missing value after '(.*)'\\.$"));
    static const QRegularExpression unexpected(
        QStringLiteral("^Unexpected value after '(.*)'\\.$"));
    QRegularExpressionMatch match = missing.match(errorText);
    if (match.hasMatch()) {
        // "Missing value after '--count'." becomes "--count: не указано значение ЧИСЛО". If the
        // name is not found, the value name is left off.
        const StartOption* option = FindOption(match.captured(1));
        return ToStdString(match.captured(1)) + ": не указано значение" +
               (option != nullptr ? " " + ToStdString(option->valueName) : std::string());
    }
    match = unexpected.match(errorText);
    if (match.hasMatch()) {
        return ToStdString(match.captured(1)) + ": у этого флага не бывает значения";
    }
    return "ошибка в командной строке: " + ToStdString(errorText);
}

}  // namespace

ParsedStart ParseStartOptions(const QStringList& arguments, std::size_t width) {
    QCommandLineParser parser;
    for (const StartOption& option : StartOptionTable()) {
        // An empty value name registers a flag.
        parser.addOption(QCommandLineOption(option.names, option.description, option.valueName));
    }
    // What Qt's own help option also answers to.
    parser.addOption(QCommandLineOption(QStringLiteral("help-all")));

    ParsedStart parsed;
    // Records the problem as a usage error and returns a copy of `parsed`, so each check can end
    // with one return.
    auto usageError = [&parsed](const std::string& problem) {
        parsed.outcome = ParsedStart::Outcome::UsageError;
        parsed.text = ToQString(problem);
        return parsed;
    };
    // Unknown options are reported first, and only the first of them. Any other refusal goes
    // through ParserProblem.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            return usageError(UnknownOptionText(Dashed(unknown.first()), AllOptionNames()));
        }
        return usageError(ParserProblem(parser.errorText()));
    }
    // Help, then version, come before the positional and exclusion checks, so "--help --simulate
    // --ports x" still gets the help.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        parsed.outcome = ParsedStart::Outcome::Help;
        parsed.text = ToQString(HelpText(width));
        return parsed;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        parsed.outcome = ParsedStart::Outcome::Version;
        parsed.text = QString::fromStdString(
            VersionText(QCoreApplication::applicationName().toStdString(),
                        QCoreApplication::applicationVersion().toStdString()));
        return parsed;
    }
    // The program takes no positional arguments; only the first extra one is named.
    if (!parser.positionalArguments().isEmpty()) {
        return usageError("лишний аргумент: " + ToStdString(parser.positionalArguments().first()));
    }
    for (const StartOption& option : StartOptionTable()) {
        for (const QString& other : option.excludes) {
            // Looked up by the long name. The loop returns at the first excluded pair that is set.
            if (parser.isSet(option.names.last()) && parser.isSet(other)) {
                return usageError(ExcludedTogetherText(Dashed(option.names.last()), Dashed(other)));
            }
        }
    }
    parsed.options.simulate = parser.isSet(QStringLiteral("simulate"));
    parsed.options.bench = parser.isSet(QStringLiteral("bench"));
    // --journal or --count without --bench is rejected, even when its value would be valid.
    for (const char* benchOnly : {"journal", "count"}) {
        if (parser.isSet(QLatin1String(benchOnly)) && !parsed.options.bench) {
            return usageError(std::string("--") + benchOnly + " задаётся только вместе с --bench");
        }
    }
    if (parser.isSet(QStringLiteral("journal"))) {
        parsed.options.journal = ToStdString(parser.value(QStringLiteral("journal")));
        // Set but empty, as with "--journal=", is an error.
        if (parsed.options.journal.empty()) {
            return usageError("--journal: пустое имя журнала");
        }
    }
    if (parser.isSet(QStringLiteral("count"))) {
        const std::string value = ToStdString(parser.value(QStringLiteral("count")));
        // An empty result from BenchCountOf means the value was refused; BadBenchCountText words
        // why.
        parsed.options.count = BenchCountOf(value);
        if (!parsed.options.count) {
            return usageError(BadBenchCountText(value));
        }
    }
    if (parser.isSet(QStringLiteral("ports"))) {
        std::vector<std::string> names;
        // Every occurrence counts, in order: "--ports a,b --ports c" gives a, b, c. Each name is
        // trimmed, so an empty piece such as in "a,,b" or a trailing comma is an error.
        for (const QString& value : parser.values(QStringLiteral("ports"))) {
            for (const QString& name : value.split(QLatin1Char(','))) {
                if (name.trimmed().isEmpty()) {
                    return usageError("в списке портов пустое имя");
                }
                names.push_back(ToStdString(name.trimmed()));
            }
        }
        // Set only when --ports is given; otherwise it stays empty, which the caller treats as no
        // --ports.
        parsed.options.ports = std::move(names);
    }
    return parsed;
}

bool MayHoldQtOptions(const QStringList& arguments) {
    // One dash and at least two letters: "-platform" and "-style" match, and so does "-hv". "-h"
    // does not, and neither does "--help", whose second character is not a letter.
    static const QRegularExpression qtStyle(QStringLiteral("^-[A-Za-z]{2,}"));
    // `mid(1)` skips the program's name.
    for (const QString& argument : arguments.mid(1)) {
        if (qtStyle.match(argument).hasMatch()) {
            return true;
        }
    }
    return false;
}

QString StartUsageErrorText(const QString& problem) {
    // Always uses the name "lirandol" and an empty second argument.
    return ToQString(UsageErrorText("lirandol", {}, ToStdString(problem)));
}

}  // namespace lirandol
