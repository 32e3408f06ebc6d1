// lirandol-cli: finds an EU2 coin acceptor and writes its coin-data image, from the command line.
#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/ExitCodes.h"
#include "cli/ImageCommand.h"

int main(int argc, char** argv) {
    CLI::App app{"Lirandol: поиск монетоприёмника EU2 и запись образа данных монет", "lirandol-cli"};
    app.set_version_flag("--version", "lirandol-cli 1.4.0");
    app.require_subcommand(1);

    CLI::App* image = app.add_subcommand("image", "Вывести кадры встроенного образа, по одному в строке");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? lirandol::cli::kExitSuccess : lirandol::cli::kExitUsage;
    }

    if (image->parsed()) {
        return lirandol::cli::RunImageCommand(std::cout);
    }
    return lirandol::cli::kExitUsage;
}
