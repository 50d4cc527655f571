#include "run/console.h"

namespace {

void Say(std::ostream& console, const std::string& line)
{
    console << line << '\n';
    console.flush();
}

// What the program does and its exit statuses, after the usage line.
void Say_description(std::ostream& console)
{
    Say(console, "Writes, for every record of TABLE.txt, the time and the mean and two standard deviations "
                 "of its cytosol and submembrane QUANTITY columns to TABLE<QUANTITY>.txt.");
    Say(console, "A table compressed with gzip, zstd or xz is read as such; a summary named .gz, .zst or .xz "
                 "is written in that format, any other as plain text.");
    Say(console, "Exit status: 0 summary written, 1 a file could not be opened, created, read or written, "
                 "2 wrong arguments, no .txt in the name, or the output would replace the input.");
}

const char* File_error_text(File_error error)
{
    switch (error) {
    case File_error::no_txt_in_name:
        return "*****  No .txt in input name: ";
    case File_error::cant_open:
        return "*****  Can't open: ";
    case File_error::would_replace_input:
        return "*****  Output would replace the input: ";
    case File_error::zstd_not_in_build:
        return "*****  Can't write zstd (not in this build): ";
    case File_error::cant_create:
        return "*****  Can't create: ";
    case File_error::cant_write:
        break;
    }
    return "*****  Can't write: ";
}

// What "Can't read" is followed by: nothing for a read error or damaged data.
std::string Read_problem_text(Read_problem problem)
{
    switch (problem) {
    case Read_problem::not_in_build:
        return " zstd (not in this build)";
    case Read_problem::no_thread:
        return " (no thread to decompress on)";
    case Read_problem::zstd_window_too_large:
        return " (zstd window over " + std::to_string((1u << zstd_window_log_max) >> 20) + " MiB)";
    case Read_problem::xz_memory_too_large:
        return " (xz needs over " + std::to_string(xz_memory_limit >> 20) + " MiB to decode)";
    case Read_problem::none:
    case Read_problem::read_error:
    case Read_problem::damaged:
    case Read_problem::no_decoder:
        break;
    }
    return std::string();
}

}  // namespace

void Say_usage(std::ostream& console)
{
    Say(console, "*****  Usage: dendsum TABLE.txt QUANTITY");
    Say_description(console);
}

void Say_help(std::ostream& console)
{
    Say(console, "Usage: dendsum TABLE.txt QUANTITY");
    Say(console, "       dendsum --help | --version");
    Say_description(console);
}

void Say_version(std::ostream& console)
{
    Say(console, "dendsum " DENDSUM_VERSION);
}

void Say_arguments(std::ostream& console, int argc, const std::string& table, const std::string& quantity)
{
    Say(console, "argcROOT:    " + std::to_string(argc));
    Say(console, table);
    Say(console, quantity);
    Say(console, "argvROOT[0]: " + table);
    Say(console, "argvROOT[1]: " + quantity);
}

void Say_table_name(std::ostream& console, const std::string& infname)
{
    Say(console, "infname:  " + infname);
}

void Say_summary_name(std::ostream& console, const std::string& outfname)
{
    Say(console, "outfname: " + outfname);
}

void Say_plan(std::ostream& console, const Column_plan& plan)
{
    Say(console, "nmembers: " + std::to_string(plan.nmembers));
    Say(console, "ncomps: " + std::to_string(plan.ncomps));
    Say(console, "ncompsSUBM: " + std::to_string(plan.ncompsSUBM));
    Say(console, "ncompsCYTO: " + std::to_string(plan.ncompsCYTO));
}

void Say_file_error(std::ostream& console, File_error error, const std::string& name)
{
    Say(console, File_error_text(error) + name);
}

void Say_read_error(std::ostream& console, Read_problem problem, const std::string& infname)
{
    Say(console, "*****  Can't read" + Read_problem_text(problem) + ": " + infname);
}

void Say_incomplete(std::ostream& console)
{
    Say(console, "*****  Incomplete line ");
}
