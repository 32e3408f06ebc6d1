// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliMain.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <exception>
#include <future>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/StationWork.h"
#include "cli/args/ExitCodes.h"
#include "cli/args/PortNames.h"
#include "cli/args/RussianTexts.h"
#include "cli/args/StationSettings.h"
#include "cli/commands/Commands.h"
#include "cli/commands/ImageCommand.h"
#include "cli/commands/PortListing.h"
#include "cli/commands/RealTimePriority.h"
#include "cli/commands/Simulation.h"
#include "cli/commands/WatchCommand.h"
#include "cli/lights/StatusLights.h"
#include "cli/output/EnterKey.h"
#include "cli/output/Terminal.h"
#include "cli/records/ErrorText.h"
#include "cli/records/Journal.h"
#include "cli/records/JournalSpool.h"
#include "cli/records/JsonLines.h"
#include "cli/records/OutcomeJson.h"
#include "cli/records/PortJson.h"
#include "common/VersionText.h"
#include "link/ComPortList.h"
#include "link/PortInfo.h"
#include "process/StandardOutput.h"
#include "process/StopSignals.h"

namespace {

using namespace lirandol;
using namespace lirandol::cli;

struct Options {
    ActionOptions action;
    bool simulate = false;
    bool verbose = false;
    int count = 1;
    bool json = false;
    bool watch = false;
    int stationCount = 0;  // program --watch --count; 0: until Ctrl+C
    std::string journal;
    std::string spool;     // program --watch --spool: the journal is on a stick
    std::string settings;  // program --watch --settings (read before the parser)
    LightNames lights;
    bool realtime = false;          // program --watch --realtime
    double openTimeoutSeconds = 5;  // --all, --watch: --open-timeout
};

// --open-timeout in the engine's unit.
std::chrono::milliseconds OpenTimeout(const Options& options) {
    return std::chrono::milliseconds(std::llround(options.openTimeoutSeconds * 1000));
}

// What a second signal leaves on standard error as it ends the tool at once.
constexpr const char* kSecondSignalWords =
    "\nlirandol-cli: повторный сигнал, выход без закрытия порта\n";

int ReportError(const std::exception& e) {
    std::cerr << DescribeError(e) << '\n';
    return kExitPortError;
}

int UsageError(const std::string& problem, const std::string& command = {}) {
    std::cerr << UsageErrorText(problem, command);
    return kExitUsage;
}

// Standard output that could not be written is the command's failure too: a script would read
// nothing, or only part, of the list or the image. A status that tells of an error already is
// kept; one that says done or nothing found would mislead.
int CheckStandardOutput(StandardOutputCheck& output, int status) {
    if (const std::optional<std::string> failure = output.Failure()) {
        std::cerr << "lirandol-cli: " << *failure << '\n';
        if (status == kExitSuccess || status == kExitNotFound) {
            return kExitNotWritten;
        }
    }
    return status;
}

int RunPorts(bool verbose, bool json) {
    if (json) {
        JsonLines lines(std::cout);
        const std::vector<PortInfo> ports = GetComPortInfo();
        for (const PortInfo& port : ports) {
            lines.Write(PortInfoJson(port));
        }
        nlohmann::json summary = SummaryJson("ports", kExitSuccess);
        summary["ports"] = ports.size();
        lines.Write(summary);
        return kExitSuccess;
    }
    if (verbose) {
        PrintPortDetails(std::cout, GetComPortInfo());
    } else {
        std::vector<std::string> names;
        GetComPortList(names);
        PrintPortNames(std::cout, names);
    }
    return kExitSuccess;
}

// The --json summary of a `find` or `program` that ended before its work began.
nlohmann::json ActionSummary(const Options& options, bool program, int status) {
    nlohmann::json summary = SummaryJson(program ? "program" : "find", status);
    if (options.watch) {
        summary["watch"] = true;
    }
    return summary;
}

// A signal (Ctrl+C, a kill, the terminal closed) stops the search or the run at its next safe
// point, and the port is closed as usual before the tool reports it and exits.
int RunAction(const Options& options, bool program) {
    Interruption interruption;
    const auto control = std::make_shared<StationControl>();
    std::optional<StopSignals> signals;
    try {
        signals.emplace(
            [&interruption, control](int signal) {
                interruption.Stop(signal);
                control->RequestStop();
            },
            kSecondSignalWords);
    } catch (const SignalsNotWatched& e) {
        // Nothing is touched without them: a signal would end the tool in the middle of a frame.
        std::cerr << DescribeError(e) << '\n';
        if (options.json) {
            JsonLines json(std::cout);
            json.Write(CommandErrorJson(PortFailure(std::current_exception())));
            json.Write(ActionSummary(options, program, kExitPortError));
        }
        return kExitPortError;
    }
    // The journal first: one that cannot be written ends the command before any port is touched.
    // A journal on a stick is not opened at the start: the stick may be missing.
    std::unique_ptr<JournalRows> journal;
    std::unique_ptr<StatusLights> lights;
    if (!options.journal.empty()) {
        try {
            if (!options.spool.empty()) {
                journal = std::make_unique<JournalSpool>(options.journal, options.spool);
            }
            if (!journal) {
                journal = std::make_unique<Journal>(options.journal);
            }
        } catch (const AppendFileError& e) {
            std::cerr << "lirandol-cli: " << e.what() << '\n';
            if (options.json) {
                JsonLines json(std::cout);
                json.Write(CommandErrorJson(PortFailure(std::current_exception())));
                json.Write(ActionSummary(options, program, kExitUsage));
            }
            return kExitUsage;
        }
    }
    if (!options.lights.green.empty() || !options.lights.red.empty()) {
        try {
            lights = std::make_unique<StatusLights>(options.lights);
        } catch (const std::exception& e) {
            std::cerr << "lirandol-cli: " << e.what() << '\n';
            return kExitUsage;
        }
    }
    // With --json, standard output holds the objects alone; every human text goes to standard
    // error.
    std::optional<JsonLines> json;
    if (options.json) {
        json.emplace(std::cout);
    }
    std::ostream& human = options.json ? std::cerr : std::cout;
    const bool terminal = StandardErrorIsTerminal();
    const bool movesCursor = StandardErrorMovesCursor();
    if (options.watch) {
        WatchOptions watch{
            options.action.ports,
            options.simulate,
            std::nullopt,
            options.json,
            journal.get(),
            [&interruption] { return interruption.Requested() ? interruption.ExitStatus() : 0; }};
        watch.lights = lights.get();
        if (options.stationCount > 0) {
            watch.count = options.stationCount;
        }
        // Before the station's threads start, which take the policy of the thread that starts them.
        if (options.realtime) {
            std::cerr << RequestRealTimePriority().text << '\n';
        }
        RearmOnEnter(control);
        return RunWatch(watch,
                        [&interruption, &options](PortRunProgress progress) {
                            return BatchStationWork(&interruption.Token(), std::move(progress),
                                                    OpenTimeout(options));
                        },
                        *control,
                        {std::cout, std::cerr, terminal ? &std::cerr : nullptr, movesCursor});
    }
    std::optional<Simulation> simulation;
    if (options.simulate) {
        simulation.emplace(1);
    }
    ActionOptions action = options.action;
    action.journal = dynamic_cast<Journal*>(journal.get());  // a spool is for --watch alone
    action.openTimeout = OpenTimeout(options);
    return cli::RunFindOrProgram(
        action, program, simulation ? &*simulation : nullptr, interruption,
        {human, std::cerr, terminal, movesCursor, json ? &*json : nullptr});
}

// The acceptors run until a signal (Ctrl+C, a kill, the terminal closed); then each one's
// report.
int RunSimulate(const Options& options) {
    std::promise<void> stopped;
    const StopSignals signals([&stopped](int) { stopped.set_value(); }, kSecondSignalWords);
    Simulation simulation(options.count);
    for (const std::string& name : simulation.PortNames()) {
        std::cout << name << '\n';
    }
    std::cout.flush();
    stopped.get_future().wait();
    simulation.Report(std::cout);
    return simulation.AllMatchImage() ? kExitSuccess : kExitImageMismatch;
}

void AddJsonOption(CLI::App& command, Options& options) {
    command.add_flag("--json", options.json,
                     "Выводить по объекту JSON в строке на стандартный вывод (сообщения — на "
                     "стандартный вывод ошибок).");
}

// 0.1 to 600 seconds, told in the parser's words for a range ("Value 0.01 not in range 0.1 to
// 600"), with the bounds as they are written here rather than in six decimals.
CLI::Validator OpenTimeoutRange() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            double seconds = 0;
            if (CLI::detail::lexical_cast(value, seconds) && seconds >= 0.1 && seconds <= 600) {
                return {};
            }
            return "Value " + value + " not in range 0.1 to 600";
        },
        "0.1..600");
}

void AddSearchOptions(CLI::App& command, Options& options) {
    // Split by SplitPortList, not by the parser, which would drop empty names ("a,,b") unseen.
    command
        .add_option("--ports", options.action.ports, "Искать только на этих портах, по порядку.")
        ->type_name("ИМЯ,ИМЯ,...");
    command.add_flag("--simulate", options.simulate,
                     "Запустить виртуальный монетоприёмник и искать только на его порту.");
    CLI::Option* trace =
        command.add_flag("--trace", options.action.trace,
                         "Выводить каждый переданный и принятый байт с отметкой времени.");
    command
        .add_flag(
            "--all", options.action.all,
            "Все монетоприёмники сразу: опросить все порты одновременно, каждый своим потоком.")
        ->excludes(trace);
    command
        .add_option("--open-timeout", options.openTimeoutSeconds,
                    "С --all и --watch: сколько секунд ждать открытия каждого порта (по умолчанию "
                    "5); порт, не открывшийся за это время, пропускается")
        ->type_name("СЕКУНДЫ")
        ->check(OpenTimeoutRange());
}

int ParseAndRun(int argc, char** argv) {
    CLI::App app{
        "lirandol-cli находит монетоприёмник EU2 на последовательных портах компьютера и "
        "записывает в его память встроенный образ данных монет.",
        "lirandol-cli"};
    app.set_help_flag("-h,--help", "Показать эту справку.");
    app.set_help_all_flag("--help-all", "Показать справку по всем командам сразу.");
    app.set_version_flag("--version", lirandol::VersionText("lirandol-cli", LIRANDOL_VERSION),
                         "Показать версию программы.");
    // At most one; a missing one is told below. With exactly one required, the parser would
    // answer an unknown word with "A subcommand is required" instead of naming the word.
    app.require_subcommand(0, 1);

    Options options;
    CLI::App* ports = app.add_subcommand("ports", "Показать установленные последовательные порты.");
    CLI::Option* verbose =
        ports->add_flag("-v,--verbose", options.verbose,
                        "К каждому порту: описание, ИД оборудования, постоянная ссылка.");
    AddJsonOption(*ports, options);
    ports->get_option("--json")->excludes(verbose);
    CLI::App* find = app.add_subcommand("find", "Найти порт, на котором отвечает монетоприёмник.");
    AddSearchOptions(*find, options);
    AddJsonOption(*find, options);
    CLI::App* program =
        app.add_subcommand("program", "Найти монетоприёмник и записать в него образ данных монет.");
    AddSearchOptions(*program, options);
    CLI::Option* portOption =
        program
            ->add_option("--port", options.action.port,
                         "Прошить этот порт, когда монетоприёмник на нём ответит.")
            ->type_name("ИМЯ");
    portOption->excludes(program->get_option("--ports"));
    portOption->excludes(program->get_option("--simulate"));
    portOption->excludes(program->get_option("--all"));
    CLI::Option* noProbe =
        program
            ->add_flag("--no-probe", options.action.noProbe,
                       "С --port: не ждать ответа монетоприёмника, сразу прошивать.")
            ->needs(portOption);
    // Meaningless beside what --port cannot go with, and said so in the help.
    noProbe->excludes(program->get_option("--ports"));
    noProbe->excludes(program->get_option("--simulate"));
    noProbe->excludes(program->get_option("--all"));
    AddJsonOption(*program, options);
    CLI::Option* watch = program->add_flag(
        "--watch", options.watch,
        "Режим станции: прошивать каждый подключаемый монетоприёмник до Ctrl+C (Enter — "
        "прошить снова те, что на месте).");
    watch->excludes(portOption);
    watch->excludes(noProbe);
    watch->excludes(program->get_option("--all"));
    watch->excludes(program->get_option("--trace"));
    program
        ->add_option("--count", options.stationCount,
                     "С --watch: закончить, когда прошито столько монетоприёмников.")
        ->check(WholeNumberFrom(1, std::numeric_limits<int>::max()))
        ->type_name("ЧИСЛО")
        ->needs(watch);
    program
        ->add_option("--journal", options.journal,
                     "Дописывать в этот файл CSV по строке на каждую попытку прошивки.")
        ->type_name("ФАЙЛ");
    std::string lightNames;
    program
        ->add_option("--lights", lightNames,
                     "С --watch: огни станции, светодиоды /sys/class/leds/ИМЯ (зелёный: идёт "
                     "прошивка, мигает — прошит; красный: ошибка, горит до отключения)")
        ->type_name("green=ИМЯ,red=ИМЯ")
        ->needs(watch);
    program
        ->add_option("--spool", options.spool,
                     "С --watch и --journal: журнал на съёмном носителе, папка журнала — его "
                     "точка монтирования; строки ждут носителя в этой папке очереди")
        ->type_name("ПАПКА")
        ->needs(watch)
        ->needs(program->get_option("--journal"));
    program
        ->add_flag("--realtime", options.realtime,
                   "С --watch: станция с приоритетом реального времени (SCHED_FIFO), где система "
                   "позволяет, иначе с обычным; строка в stderr говорит, с каким")
        ->needs(watch);
    program
        ->add_option("--settings", options.settings,
                     "С --watch: настройки станции из файла (строки «ключ = значение»: ports, "
                     "journal, spool, count, lights); параметры командной строки важнее")
        ->type_name("ФАЙЛ")
        ->needs(watch);
    CLI::App* image =
        app.add_subcommand("image", "Вывести кадры встроенного образа, по одному в строке.");
    CLI::App* simulate = app.add_subcommand(
        "simulate", "Запустить виртуальные монетоприёмники до прерывания (Ctrl+C).");
    simulate
        ->add_option("--count", options.count, "Сколько монетоприёмников запустить, от 1 до 64.")
        ->type_name("ЧИСЛО")
        ->check(WholeNumberFrom(1, 64));

    UseRussianTexts(app);

    // The settings file's options go in before the parser reads the command line.
    SettingsArguments arguments = WithStationSettings(std::vector<std::string>(argv, argv + argc));
    if (arguments.problem) {
        return UsageError(*arguments.problem);
    }
    std::vector<std::string> reversed(arguments.arguments.rbegin(), arguments.arguments.rend() - 1);
    try {
        app.parse(std::move(reversed));
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? kExitSuccess : kExitUsage;
    }

    if (const std::optional<UsageProblem> unknown = UnknownWordProblem(app)) {
        return UsageError(unknown->text, unknown->command);
    }
    if (app.get_subcommands().empty()) {
        return UsageError("укажите команду: ports, find, program, image или simulate");
    }
    const std::string command = app.get_subcommands().front()->get_name();
    if ((find->parsed() || program->parsed()) &&
        find->count("--ports") + program->count("--ports") > 0) {
        options.action.ports = SplitPortList(options.action.ports);
        if (auto problem = CheckPortList(options.action.ports)) {
            return UsageError(*problem, command);
        }
    }
    if (program->parsed() && program->count("--journal") > 0 && options.journal.empty()) {
        return UsageError("пустое имя журнала", command);
    }
    if (program->parsed() && program->count("--lights") > 0) {
        if (auto problem = ParseLightNames(lightNames, options.lights)) {
            return UsageError(*problem);
        }
    }
    if (program->parsed() && program->count("--spool") > 0 && options.spool.empty()) {
        return UsageError("пустое имя папки очереди журнала", command);
    }
    // Only the engine bounds an open: one port after another, an open error ends the search.
    if (find->count("--open-timeout") + program->count("--open-timeout") > 0 &&
        !options.action.all && !options.watch) {
        return UsageError("--open-timeout действует только с --all или --watch", command);
    }
    if (program->parsed() && program->count("--port") > 0 && options.action.port.empty()) {
        return UsageError("пустое имя порта",
                          command);  // an empty --port would search every port instead
    }

    try {
        if (ports->parsed()) {
            return RunPorts(options.verbose, options.json);
        }
        if (find->parsed()) {
            return RunAction(options, false);
        }
        if (program->parsed()) {
            return RunAction(options, true);
        }
        if (image->parsed()) {
            RunImageCommand(std::cout);
            return kExitSuccess;
        }
        if (simulate->parsed()) {
            return RunSimulate(options);
        }
    } catch (const std::exception& e) {
        return ReportError(e);
    }
    return kExitUsage;
}

}  // namespace

namespace lirandol::cli {

int CliMain(int argc, char** argv) {
    StandardOutputCheck output;
    return CheckStandardOutput(output, ParseAndRun(argc, argv));
}

}  // namespace lirandol::cli
