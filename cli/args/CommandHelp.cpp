// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/args/CommandHelp.h"

#include <algorithm>
#include <map>

#include "cli/args/ExitCodes.h"

namespace lirandol::cli {

namespace {

// One row of the exit-status table: the status as the help shows it (a number, or "128+n" for
// signals), its Russian meaning, and the commands whose help lists it.
struct ExitStatusMeaning {
    std::string status;
    std::string meaning;
    std::vector<std::string> commands;  // those that may end with it
};

// Built once on the first call as a function-local static, so every caller shares one table, and
// its order is the order the help lists statuses in. Statuses are kept as text so that the signal
// row can read "128+n" beside the numeric ones.
const std::vector<ExitStatusMeaning>& ExitStatusMeanings() {
    static const std::vector<ExitStatusMeaning> meanings = {
        {std::to_string(kExitSuccess),
         "Готово.",
         {"ports", "find", "program", "image", "simulate"}},
        {std::to_string(kExitNotFound),
         "Монетоприёмник не ответил ни на одном порту.",
         {"find", "program"}},
        {std::to_string(kExitUsage),
         "Ошибка в командной строке, или не удаётся записать журнал или стандартный вывод.",
         {"ports", "find", "program", "image", "simulate"}},
        {std::to_string(kExitPortError),
         "Ошибка последовательного порта или списка портов прервала работу (с --all: ошибка "
         "хотя бы на одном порту, или монетоприёмник не прошит).",
         {"ports", "find", "program", "simulate"}},
        {std::to_string(kExitImageMismatch),
         "Память виртуального монетоприёмника не совпадает с образом.",
         {"program", "simulate"}},
        {"128+n",
         "Работу остановил сигнал номер n: 130 после Ctrl+C, 129 после закрытия терминала, 143 "
         "после SIGTERM.",
         {"find", "program"}},
    };
    return meanings;
}

}  // namespace

// Looks up a command's examples by name; the key "" holds the set for the tool as a whole. A name
// with no entry gets the empty static vector, so the returned reference stays valid for the
// program's lifetime either way.
const std::vector<Example>& CommandExamples(const std::string& command) {
    static const std::map<std::string, std::vector<Example>> examples = {
        {"",
         {{"Показать последовательные порты компьютера", "lirandol-cli ports -v"},
          {"Найти монетоприёмник и записать в него образ", "lirandol-cli program"},
          {"Прошить монетоприёмник на известном порту", "lirandol-cli program --port ttyUSB0"},
          {"Прошить все подключённые монетоприёмники сразу и записать журнал",
           "lirandol-cli program --all --journal прошивки.csv"},
          {"Режим станции: прошивать каждый подключаемый монетоприёмник до Ctrl+C",
           "lirandol-cli program --watch --journal прошивки.csv"},
          {"Попробовать без монетоприёмника, на виртуальном", "lirandol-cli program --simulate"}}},
        {"ports",
         {{"Порты с описанием и ИД оборудования", "lirandol-cli ports -v"},
          {"Порты для сценария, по объекту JSON в строке", "lirandol-cli ports --json"}}},
        {"find",
         {{"Найти монетоприёмник на любом порту", "lirandol-cli find"},
          {"Искать только на двух портах, по порядку", "lirandol-cli find --ports ttyUSB0,ttyUSB1"},
          {"Найти все монетоприёмники сразу", "lirandol-cli find --all"}}},
        {"program",
         {{"Найти монетоприёмник и записать в него образ", "lirandol-cli program"},
          {"Прошить монетоприёмник на известном порту", "lirandol-cli program --port ttyUSB0"},
          {"Прошить все подключённые монетоприёмники сразу и записать журнал",
           "lirandol-cli program --all --journal прошивки.csv"},
          {"Режим станции: прошить десять монетоприёмников, подключая их по одному",
           "lirandol-cli program --watch --count 10 --journal прошивки.csv"}}},
        {"image", {{"Сохранить кадры образа в файл", "lirandol-cli image > образ.txt"}}},
        {"simulate",
         {{"Два виртуальных монетоприёмника; их порты — в первых строках вывода",
           "lirandol-cli simulate --count 2"}}},
    };
    // Static so that the reference returned for an unknown command does not dangle.
    static const std::vector<Example> none;
    const auto found = examples.find(command);
    return found != examples.end() ? found->second : none;
}

// Filters the shared table. An empty command keeps every row; otherwise a row is kept only if its
// command list names the command, so "image" gets only 0 and 2. Rows keep table order, and each
// entry's notes are left empty.
std::vector<HelpEntry> ExitStatusEntries(const std::string& command) {
    std::vector<HelpEntry> entries;
    for (const ExitStatusMeaning& meaning : ExitStatusMeanings()) {
        if (command.empty() || std::find(meaning.commands.begin(), meaning.commands.end(),
                                         command) != meaning.commands.end()) {
            entries.push_back({meaning.status, meaning.meaning, {}});
        }
    }
    return entries;
}

}  // namespace lirandol::cli
