/*
 * Turns the program's messages into text and writes them to the stream the caller passes, holding
 * no state between calls. Report, help and error lines are built as one string and go out through
 * Say, while hints go through Hint, which puts the program's name in front. Enumerators become
 * wording in switches, and one table of read problems serves both the console line and the Python
 * message. Format names and limits come from the compression table and from constants, so the
 * wording follows them when they change. The order of lines is the caller's to keep.
 */
#include <cstdio>

#include "run/compression/format_table.h"
#include "run/console.h"

namespace {

void Say(std::ostream& console, const std::string& line)
{
    console << line << '\n';
    // Flushed per line, so that lines keep their order beside text sent to another stream and none
    // is left in the buffer if the run ends abruptly.
    console.flush();
}

// Joins words with commas, and with last_separator before the final one: a, b, c with " or " gives
// "a, b or c". One word stands alone, since k == 0 is tested first, and no words give an empty
// string.
std::string Listed(const std::vector<std::string>& words, const char* last_separator)
{
    std::string listed;
    for (std::size_t k = 0; k < words.size(); ++k) {
        listed += k == 0 ? "" : (k + 1 == words.size() ? last_separator : ", ");
        listed += words[k];
    }
    return listed;
}

// The compressed formats' names ("gzip"), or their summaries' endings (".gz").
std::vector<std::string> Format_words(std::string_view Compression_format::*word)
{
    std::vector<std::string> words;
    // The words keep the order of compression_formats, so reordering that table changes the usage
    // and help texts.
    for (const Compression_format& format : compression_formats) {
        // The member pointer picks the field to read; emplace_back is needed because a string_view
        // converts to a string only explicitly.
        words.emplace_back(format.*word);
    }
    return words;
}

// What the program does and its exit statuses, after the usage line.
void Say_description(std::ostream& console)
{
    Say(console, "Writes, for every record of TABLE.txt, the time and the mean and two standard deviations "
                 "of its cytosol and submembrane QUANTITY columns to TABLE<QUANTITY>.txt.");
    Say(console, "A table compressed with " + Listed(Format_words(&Compression_format::name), " or ") +
                     " is read as such; a summary named " + Listed(Format_words(&Compression_format::ending), " or ") +
                     " is written in that format, any other as plain text.");
    Say(console, "Exit status: 0 summary written, 1 a file could not be opened, created, read or written, "
                 "2 wrong arguments, no .txt in the name, or the output would replace the input.");
}

// Gives the line up to and including ": ", so the caller only appends the name. The switch has no
// default, which lets a compiler warn about an enumerator left out; cant_write breaks out to the
// final return, so that each path returns a text.
const char* File_error_text(File_error error)
{
    switch (error) {
    case File_error::no_txt_in_name:
        return "*****  No .txt in input name: ";
    case File_error::cant_open:
        return "*****  Can't open: ";
    case File_error::would_replace_input:
        return "*****  Output would replace the input: ";
    case File_error::cant_create:
        return "*****  Can't create: ";
    case File_error::cant_write:
        break;
    }
    return "*****  Can't write: ";
}

std::string Format_name(Compression compression)
{
    // Format_of may give null for a compression without an entry; the name is then empty instead
    // of a null pointer being read.
    const Compression_format* const format = Format_of(compression);
    return format == nullptr ? std::string() : std::string(format->name);
}

// How a table that cannot be read is said: on the console, what follows
// "Can't read" (nothing for a read error or damaged data); in the Python
// module, the message of its OSError. compression is the table's format.
struct Read_problem_texts {
    std::string console;
    std::string message;
};

// Each console text starts with its own space because it is put straight after "Can't read"; an
// empty one leaves "Can't read: " and the name. The message stands alone and so is never empty.
Read_problem_texts Texts_of(Read_problem problem, Compression compression)
{
    switch (problem) {
    case Read_problem::damaged:
        return {"", "the compressed table is damaged, cut short or stuck"};
    case Read_problem::no_decoder:
        return {"", "the decompressor could not be set up"};
    // The one case that uses compression; the other texts are the same for all formats.
    case Read_problem::not_in_build: {
        const std::string name = Format_name(compression);
        return {" " + name + " (not in this build)", "a " + name + " table, and this build does not read " + name};
    }
    case Read_problem::no_thread:
        return {" (no thread to decompress on)", "no thread to decompress on"};
    case Read_problem::zstd_window_too_large: {
        // The limit is a power of two given by its exponent, and the shift by 20 turns bytes into
        // MiB: an exponent of 27 would give 134217728 bytes, said as 128.
        const std::string mib = std::to_string((1u << zstd_window_log_max) >> 20);
        return {" (zstd window over " + mib + " MiB)", "the zstd window is over " + mib + " MiB"};
    }
    case Read_problem::xz_memory_too_large: {
        const std::string mib = std::to_string(xz_memory_limit >> 20);
        return {" (xz needs over " + mib + " MiB to decode)", "xz needs over " + mib + " MiB to decode"};
    }
    case Read_problem::out_of_memory:
        return {" (out of memory)", "out of memory"};
    case Read_problem::shrank:
        return {" (the file shrank while it was read)", "the file shrank while it was read"};
    // none has no text of its own and would be said as a failed read, so callers should come here
    // only with a real problem.
    case Read_problem::none:
    case Read_problem::read_error:
        break;
    }
    return {"", "a read of the file failed"};
}

}  // namespace

void Say_usage(std::ostream& console)
{
    Say(console, "*****  Usage: dendsum [OPTION]... TABLE.txt QUANTITY");
    Say_description(console);
}

void Say_option_problem(std::ostream& console, const Option_problem& problem)
{
    // With Option_fault::none nothing is written, not even an empty line.
    switch (problem.fault) {
    case Option_fault::unknown:
        Say(console, "*****  Unknown option: " + problem.option);
        return;
    case Option_fault::missing_value:
        Say(console, "*****  Option needs a value: " + problem.option);
        return;
    case Option_fault::bad_value:
        // The words in brackets describe the values of --precision; another option that takes a
        // value would need its own text here.
        Say(console, "*****  Bad value for " + problem.option + ": " + problem.value + " (fixed, full or 1 to " +
                         std::to_string(most_significant_digits) + " digits)");
        return;
    case Option_fault::no_value_allowed:
        Say(console, "*****  Option takes no value: " + problem.option);
        return;
    case Option_fault::none:
        return;
    }
}

void Say_help(std::ostream& console)
{
    Say(console, "Usage: dendsum [OPTION]... TABLE.txt QUANTITY");
    Say(console, "       dendsum --help | --version");
    Say_description(console);
    Say(console, "Options, before the table:");
    // Say streams its text and does not format it, so the percent sign is not doubled. This format
    // pads with zeros to seven characters: 1.5 becomes 001.500.
    Say(console, "  --precision=fixed   every field as \"%07.03f\" writes it (the default)");
    Say(console, "  --precision=full    every field the shortest decimal that reads back as the same value");
    Say(console, "  --precision=DIGITS  every field with DIGITS significant digits, 1 to " +
                     std::to_string(most_significant_digits) + ", as \"%.DIGITSg\" writes it");
    Say(console, "  --                  ends the options, for a table whose name starts with --");
}

void Say_version(std::ostream& console)
{
    // The two are joined as adjacent literals, so DENDSUM_VERSION must be defined as a quoted
    // string.
    Say(console, "dendsum " DENDSUM_VERSION);
}

// Both arguments are written twice, bare and then labelled, and index 0 is the table, not the
// program's name.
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

void Say_format_not_in_build(std::ostream& console, Compression compression, const std::string& outfname)
{
    Say(console, "*****  Can't write " + Format_name(compression) + " (not in this build): " + outfname);
}

void Say_read_error(std::ostream& console, Read_problem problem, Compression compression, const std::string& infname)
{
    // For a gzip table not in the build this gives "*****  Can't read gzip (not in this build): "
    // and the name.
    Say(console, "*****  Can't read" + Texts_of(problem, compression).console + ": " + infname);
}

std::string Read_problem_message(Read_problem problem, Compression compression)
{
    return Texts_of(problem, compression).message;
}

void Say_incomplete(std::ostream& console)
{
    // The space at the end is part of the text that scripts compare.
    Say(console, "*****  Incomplete line ");
}

void Say_report_unwritten(std::ostream& errors)
{
    Say_file_error(errors, File_error::cant_write, "standard output");
}

// Goes around Say, whose std::string parameter might need an allocation just when memory has run
// out.
void Say_out_of_memory(std::ostream& errors)
{
    // A literal, so that saying it takes no memory.
    errors << "*****  Out of memory\n";
    errors.flush();
}

namespace {

// Most quantities a hint names.
constexpr std::size_t hint_quantities = 20;

void Hint(std::ostream& hints, const std::string& line)
{
    hints << "dendsum: " << line << '\n';
    hints.flush();
}

}  // namespace

void Hint_option_after_table(std::ostream& hints, const std::string& argument)
{
    Hint(hints, argument + " after the table is not read as an option: options go before the table");
}

void Hint_control_byte(std::ostream& hints, const std::string& infname, std::size_t at, unsigned char byte)
{
    // Room enough: an unsigned char gives at most two hex digits, so "0x09" or "0xff" and the
    // closing null take five bytes.
    char code[8];
    std::snprintf(code, sizeof code, "0x%02x", byte);
    Hint(hints, infname + ": the header holds byte " + code + " at offset " + std::to_string(at) +
                    ", which no text table has; a compressed table whose first bytes are damaged is read as "
                    "plain text");
}

void Hint_no_columns(std::ostream& hints, const std::string& infname, const std::string& quantity,
                     const std::vector<std::string>& missing_kinds, const std::vector<std::string>& quantities)
{
    std::string line = infname + ": the quantity \"" + quantity + "\" selects no " + Listed(missing_kinds, " or ") +
                       " column; ";
    if (quantities.empty()) {
        line += "the header has no such column for any quantity";
    } else if (quantities.size() <= hint_quantities) {
        line += "the header has such columns for " + Listed(quantities, " and ");
    } else {
        // Reached only with more than hint_quantities entries, so the range copied lies within the
        // vector and the count left over is at least 1.
        const std::vector<std::string> first(quantities.begin(),
                                             quantities.begin() + static_cast<std::ptrdiff_t>(hint_quantities));
        // The last separator is a comma here because " and N more" closes the list: 23 quantities
        // give 20 names and then "and 3 more".
        line += "the header has such columns for " + Listed(first, ", ") + " and " +
                std::to_string(quantities.size() - hint_quantities) + " more";
    }
    Hint(hints, line);
}
