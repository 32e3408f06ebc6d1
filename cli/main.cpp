// lirandol-cli: finds an EU2 coin acceptor and writes its coin-data image, from the command line.
#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "cli/CliSession.h"
#include "cli/ExitCodes.h"
#include "cli/ImageCommand.h"
#include "cli/PortListing.h"
#include "cli/PortNames.h"
#include "cli/RussianTexts.h"
#include "cli/Simulation.h"
#include "cli/Terminal.h"
#include "link/ComPortList.h"
#include "link/EComPort.h"
#include "link/PortInfo.h"
#include "ui/ErrorBox.h"

namespace {

using namespace lirandol;
using namespace lirandol::cli;

// One set of options for every subcommand. find and program write the same fields, and only one
// subcommand is parsed.
struct Options {
    std::vector<std::string> ports;
    std::string port;
    bool simulate = false;
    bool trace = false;
    bool all = false;
    bool verbose = false;
    int count = 1;
};

int ReportError(const std::exception& e) {
    // Every error that reaches main this way ends with kExitPortError.
    std::cerr << ErrorBoxText(e.what()) << '\n';
    return kExitPortError;
}

int UsageError(const std::string& problem) {
    std::cerr << UsageErrorText(problem);
    return kExitUsage;
}

int RunPorts(bool verbose) {
    if (verbose) {
        PrintPortDetails(std::cout, GetComPortInfo());
    } else {
        std::vector<std::string> names;
        GetComPortList(names);
        PrintPortNames(std::cout, names);
    }
    return kExitSuccess;
}

// --all: every listed port probed at once; with `program`, every acceptor found programmed at once.
int RunAll(std::vector<std::string> ports, bool program) {
    // No --ports means every port the system lists.
    if (ports.empty()) {
        GetComPortList(ports);
    }
    std::vector<std::string> found;
    bool portErrors = false;
    // A port that was neither found nor failed prints nothing.
    for (const ProbeOutcome& outcome : ProbeAll(ports)) {
        if (outcome.found) {
            found.push_back(outcome.port);
            std::cout << outcome.port << '\n';
        } else if (!outcome.error.empty()) {
            portErrors = true;
            std::cerr << outcome.port << ": " << outcome.error << '\n';
        }
    }
    std::cout.flush();
    if (found.empty()) {
        std::cout << "Не найден\n";
        // A port error decides the exit code only when no acceptor was found at all.
        return portErrors ? kExitPortError : kExitNotFound;
    }
    if (!program) {
        return kExitSuccess;
    }
    const std::vector<RunOutcome> outcomes =
        ProgramAll(found, StandardErrorIsTerminal() ? &std::cerr : nullptr);
    PrintRunTable(std::cout, outcomes);
    // The table is printed in full first. Any port that was not programmed then makes the exit
    // code kExitPortError.
    for (const RunOutcome& outcome : outcomes) {
        if (!outcome.programmed) {
            return kExitPortError;
        }
    }
    return kExitSuccess;
}

int RunFindOrProgram(const Options& options, bool program) {
    // The simulation lives until this function returns, so its acceptor answers through the search
    // and the programming alike.
    std::optional<Simulation> simulation;
    std::vector<std::string> ports = options.ports;
    if (options.simulate) {
        // One virtual acceptor, whose port replaces any --ports list.
        simulation.emplace(1);
        ports = simulation->PortNames();
    }
    if (options.all) {
        // --all goes its own way before a CliSession is made. That is why --trace is excluded with
        // it.
        return RunAll(ports, program);
    }
    const bool showProgress = program && StandardErrorIsTerminal();
    CliSession session(std::cout, std::cerr, {options.trace, showProgress});

    std::string target = options.port;
    // --port skips the search and programs that port directly.
    if (target.empty()) {
        if (!session.Find(ports)) {
            return kExitNotFound;
        }
        target = session.FoundPort();
    }
    if (!program) {
        return kExitSuccess;
    }
    session.Program(target);
    std::cout << "Прошивка завершена: " << target << '\n';
    // Only a simulated acceptor can be read back, so the image check and kExitImageMismatch exist
    // only here.
    if (simulation) {
        const bool match = simulation->AllMatchImage();
        std::cout << (match ? "Память монетоприёмника совпадает с образом"
                            : "Память монетоприёмника не совпадает с образом")
                  << '\n';
        return match ? kExitSuccess : kExitImageMismatch;
    }
    return kExitSuccess;
}

int RunSimulate(const Options& options) {
    // Called before the simulation is made. WaitForInterrupt then holds until the interrupt, and
    // the report follows.
    BlockInterrupts();
    Simulation simulation(options.count);
    for (const std::string& name : simulation.PortNames()) {
        std::cout << name << '\n';
    }
    std::cout.flush();
    WaitForInterrupt();
    simulation.Report(std::cout);
    // The exit code says whether every acceptor's memory matches the image.
    return simulation.AllMatchImage() ? kExitSuccess : kExitImageMismatch;
}

void AddSearchOptions(CLI::App& command, Options& options) {
    // Split by SplitPortList, not by the parser, which would drop empty names ("a,,b") unseen.
    command.add_option("--ports", options.ports, "Искать только на этих портах, по порядку")
        ->type_name("ИМЯ,ИМЯ,...");
    command.add_flag("--simulate", options.simulate,
                     "Запустить виртуальный монетоприёмник и искать только на его порту");
    CLI::Option* trace = command.add_flag(
        "--trace", options.trace, "Выводить каждый переданный и принятый байт с отметкой времени");
    // On program, --port also excludes --all (see main), so each of these is one way of choosing
    // ports.
    command
        .add_flag(
            "--all", options.all,
            "Все монетоприёмники сразу: опросить все порты одновременно, каждый своим потоком")
        ->excludes(trace);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Lirandol: поиск монетоприёмника EU2 и запись образа данных монет",
                 "lirandol-cli"};
    app.set_version_flag("--version", "lirandol-cli 1.4.0", "Показать версию программы");
    app.set_help_flag("-h,--help", "Показать эту справку");
    app.set_help_all_flag("--help-all", "Показать справку по всем командам сразу");
    // At most one; a missing one is told below. With exactly one required, the parser would
    // answer an unknown word with "A subcommand is required" instead of naming the word.
    app.require_subcommand(0, 1);

    Options options;
    CLI::App* ports = app.add_subcommand("ports", "Показать установленные последовательные порты");
    ports->add_flag("-v,--verbose", options.verbose,
                    "К каждому порту: описание, ИД оборудования, постоянная ссылка");
    CLI::App* find = app.add_subcommand("find", "Найти порт, на котором отвечает монетоприёмник");
    AddSearchOptions(*find, options);
    CLI::App* program =
        app.add_subcommand("program", "Найти монетоприёмник и записать в него образ данных монет");
    AddSearchOptions(*program, options);
    CLI::Option* portOption =
        program->add_option("--port", options.port, "Прошить этот порт без поиска")
            ->type_name("ИМЯ");
    // These exclusions exist only on program, because only program has --port.
    portOption->excludes(program->get_option("--ports"));
    portOption->excludes(program->get_option("--simulate"));
    portOption->excludes(program->get_option("--all"));
    CLI::App* image =
        app.add_subcommand("image", "Вывести кадры встроенного образа, по одному в строке");
    CLI::App* simulate = app.add_subcommand(
        "simulate", "Запустить виртуальные монетоприёмники до прерывания (Ctrl+C)");
    simulate->add_option("--count", options.count, "Сколько монетоприёмников запустить")
        ->type_name("ЧИСЛО")
        ->check(CLI::Range(1, 64).description("1..64"));

    UseRussianTexts(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11's exit() prints the help, the version or the parse error and returns 0 for the
        // first two. Anything else becomes kExitUsage.
        const int code = app.exit(e);
        return code == 0 ? kExitSuccess : kExitUsage;
    }

    if (app.get_subcommands().empty()) {
        return UsageError("укажите команду: ports, find, program, image или simulate");
    }
    // --ports belongs to both find and program, so the counts are summed. Splitting only a given
    // list leaves an absent --ports empty, which means every port.
    if ((find->parsed() || program->parsed()) &&
        find->count("--ports") + program->count("--ports") > 0) {
        options.ports = SplitPortList(options.ports);
        if (auto problem = CheckPortList(options.ports)) {
            return UsageError(*problem);
        }
    }
    if (program->parsed() && program->count("--port") > 0 && options.port.empty()) {
        return UsageError("пустое имя порта");  // an empty --port would search every port instead
    }

    try {
        if (ports->parsed()) {
            return RunPorts(options.verbose);
        }
        if (find->parsed()) {
            return RunFindOrProgram(options, false);
        }
        if (program->parsed()) {
            return RunFindOrProgram(options, true);
        }
        if (image->parsed()) {
            return RunImageCommand(std::cout);
        }
        if (simulate->parsed()) {
            return RunSimulate(options);
        }
    } catch (const std::exception& e) {
        return ReportError(e);
    }
    // Reached only if no branch above matched the parsed subcommand.
    return kExitUsage;
}
