#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "columns/columns.h"
#include "run/compression/compression.h"
#include "run/console.h"
#include "run/input/line_reader.h"
#include "run/options.h"
#include "run/output/progress.h"
#include "run/output/summary_file.h"
#include "run/output/summary_format.h"
#include "run/output/summary_writer.h"
#include "run/pass/pass.h"
#include "run/run.h"
#include "text/text.h"

namespace {

const char* const kinds[] = {"dendrite", "submembrane", "cytosol"};

// Opens the table for reading; a directory cannot be read as a table.
int Open_input(const std::string& infname, struct stat& info)
{
    const int fd = open(infname.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool Would_replace_input(const std::string& infname, const std::string& outfname, const struct stat& input)
{
    struct stat output;
    return outfname == infname ||
           (stat(outfname.c_str(), &output) == 0 && output.st_dev == input.st_dev && output.st_ino == input.st_ino);
}

struct Run_files {
    std::string infname;
    std::string outfname;
};

// The bytes of a plain table after those the reader has handed out.
std::uint64_t Bytes_left(const Line_reader& reader)
{
    const std::uint64_t handed_out = Bytes_handed_out(reader);
    return File_bytes(reader) > handed_out ? File_bytes(reader) - handed_out : 0;
}

// Creates the summary file with its header line, closes it and reopens it
// for appending. False after printing the error.
bool Create_summary(const Run_files& files, const std::string& quantity, Summary_writer& writer, std::ostream& console)
{
    Summary_file_problem problem;
    if (Create_summary_file(files.outfname, quantity, writer, problem)) {
        return true;
    }
    if (problem.fault == Summary_file_fault::format_not_in_build) {
        Say_format_not_in_build(console, problem.compression, files.outfname);
    } else {
        const bool creating = problem.fault == Summary_file_fault::cant_create;
        Say_file_error(console, creating ? File_error::cant_create : File_error::cant_write, files.outfname);
    }
    return false;
}

// Drops a last line that has no newline yet.
void Cut_to_whole_lines(std::string& lines)
{
    const std::string::size_type last_newline = lines.rfind('\n');
    lines.resize(last_newline == std::string::npos ? 0 : last_newline + 1);
}

// Writes the lines still pending and a compressed summary's end. False when
// that fails, or when there is no memory left for it.
bool Write_rest(Summary_writer& writer)
{
    try {
        return Write_pending(writer) && Finish_summary(writer);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Creates the summary and, in the summary pass, writes the line of every
// accepted record; the lines gathered when the pass stops go out before
// anything is reported. The chunked pass creates the summary once its
// threads have started: truncating the summary of an earlier run frees its
// pages, which took 3 ms for a narrow table of 100 MB, while they read.
int Summarise_table(Line_reader& reader, const Column_plan& plan, const std::string& quantity, const Run_files& files,
                    Field_precision precision, std::ostream& console)
{
    Summary_writer writer;
    Keep_live(writer, May_wait(reader));
    Reserve_pending(writer);
    bool tried = false;
    bool created = false;
    bool said = false;  // the creating ended, and said why where it failed
    const std::function<bool()> create = [&] {
        tried = true;
        created = Create_summary(files, quantity, writer, console);
        said = true;
        return created;
    };
    Progress progress;
    Start_progress(progress, Table_fd(reader), files.infname);
    const int threads = Thread_count(std::getenv("DENDSUM_THREADS"), Bytes_left(reader));
    Pass_end end = Pass_end::table_end;
    try {
        if (threads < 2 || !Chunks_possible(reader) ||
            !Summarise_chunks(reader, plan, precision, threads, writer, progress, end, create)) {
            if (create()) {
                end = Summarise_stream(reader, plan, precision, writer, progress);
            }
        }
    } catch (const std::bad_alloc&) {
        // The passes end at a read error where memory runs out for a record;
        // this is memory for their own start, which the summary goes without.
        Cut_to_whole_lines(Pending_lines(writer));
        Note_reading_problem(reader, Read_problem::out_of_memory);
        end = Pass_end::read_error;
        if (!tried) {
            create();
        }
    }
    if (tried && !created) {
        End_progress(progress);
        Stop_reading(reader);
        if (!said) {
            // Memory ran out while the summary was made; the table's
            // buffers are free again for saying so.
            Say_read_error(console, Read_problem::out_of_memory, reader.compression, files.infname);
        }
        return exit_file_error;
    }
    if (end != Pass_end::write_error && !Write_rest(writer)) {
        end = Pass_end::write_error;
    }
    End_progress(progress);
    int status = exit_success;
    if (end == Pass_end::incomplete) {
        Say_incomplete(console);
    } else if (end == Pass_end::read_error) {
        Say_read_error(console, Reading_problem(reader), reader.compression, files.infname);
        status = exit_file_error;
    } else if (end == Pass_end::write_error) {
        Say_file_error(console, File_error::cant_write, files.outfname);
        status = exit_file_error;
    }
    Stop_reading(reader);
    if (!Close_summary(writer) && status == exit_success) {
        Say_file_error(console, File_error::cant_write, files.outfname);
        status = exit_file_error;
    }
    return status;
}

}  // namespace

void Hint_about_header(const std::string& header_line, const Column_plan& plan, const std::string& quantity,
                       const std::string& infname, std::ostream& hints)
{
    const std::size_t control = First_control_byte(header_line);
    if (control != std::string::npos) {
        Hint_control_byte(hints, infname, control, static_cast<unsigned char>(header_line[control]));
        return;
    }
    const int counts[] = {plan.ncomps, plan.ncompsSUBM, plan.ncompsCYTO};
    std::vector<std::string> missing_kinds;
    for (int kind = 0; kind < 3; ++kind) {
        if (counts[kind] == 0) {
            missing_kinds.emplace_back(kinds[kind]);
        }
    }
    if (missing_kinds.empty()) {
        return;
    }
    Token_list names;
    Tokenizer(header_line, names, " ");
    std::vector<std::string> quantities;
    std::unordered_set<std::string> seen;
    for (const std::string& kind : missing_kinds) {
        for (std::string& found : Quantities_of_kind(names, kind)) {
            // A name at the end of a header of carriage-return lines holds one.
            const bool shown = found.find('\r') == std::string::npos;
            if (shown && seen.insert(found).second) {
                quantities.push_back(std::move(found));
            }
        }
    }
    Hint_no_columns(hints, infname, quantity, missing_kinds, quantities);
}

namespace {

// The first argument after the table and the quantity that looks like an
// option, so that the user learns it was not read as one. True when it
// gave the hint.
bool Hint_about_late_options(int argc, const char* const* argv, int first_late, std::ostream& hints)
{
    for (int at = first_late; at < argc; ++at) {
        if (Looks_like_option(argv[at])) {
            Hint_option_after_table(hints, argv[at]);
            return true;
        }
    }
    return false;
}

}  // namespace

bool Output_name(const std::string& infname, const std::string& quantity, std::string& outfname)
{
    // Only the file name counts: a ".txt" in a folder's name would send the
    // summary into another folder, over another table.
    const std::string::size_type slash = infname.rfind('/');
    const std::string::size_type file_name = slash == std::string::npos ? 0 : slash + 1;
    const std::string::size_type extension = infname.find(".txt", file_name);
    if (extension == std::string::npos) {
        return false;
    }
    outfname = infname;
    outfname.insert(extension, quantity);
    return true;
}

Column_plan Plan_columns(const std::string& header_line, const std::string& quantity)
{
    Column_plan plan;
    Token_list names;
    Tokenizer(header_line, names, " ");
    plan.nmembers = static_cast<int>(names.size());
    int* const counts[] = {&plan.ncomps, &plan.ncompsSUBM, &plan.ncompsCYTO};
    Index_list* const lists[] = {&plan.dendrite_index, &plan.subm_index, &plan.cyto_index};
    // Each name is tested once for each kind, the positions listed as
    // Index_matrix lists them and counted as Get_ncomps counts them: a header
    // of thousands of names took a millisecond with both.
    for (int kind = 0; kind < 3; ++kind) {
        const std::string kind_name = kinds[kind];
        for (int j = 0; j < plan.nmembers; ++j) {
            if (Is_selected(names[static_cast<std::size_t>(j)], kind_name, quantity)) {
                lists[kind]->push_back(j);
            }
        }
        *counts[kind] = static_cast<int>(lists[kind]->size());
    }
    return plan;
}

namespace {

// The first of the names that the quantity selects for any kind, of which
// there is one.
std::size_t First_selected(const Token_list& names, const std::string& quantity)
{
    std::size_t position = 0;
    while (std::none_of(std::begin(kinds), std::end(kinds),
                        [&](const char* kind) { return Is_selected(names[position], kind, quantity); })) {
        ++position;
    }
    return position;
}

}  // namespace

std::vector<Header_quantity> Header_quantities(const std::string& header_line)
{
    Token_list names;
    Tokenizer(header_line, names, " ");
    std::vector<std::pair<std::size_t, std::string>> found_at;
    std::unordered_set<std::string> seen;
    for (const char* kind : kinds) {
        for (std::string& found : Quantities_of_kind(names, kind)) {
            if (found.find('\r') == std::string::npos && seen.insert(found).second) {
                found_at.emplace_back(First_selected(names, found), std::move(found));
            }
        }
    }
    std::stable_sort(found_at.begin(), found_at.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Header_quantity> quantities;
    for (auto& [position, quantity] : found_at) {
        const Column_plan plan = Plan_columns(header_line, quantity);
        quantities.push_back({std::move(quantity), plan.ncomps, plan.ncompsSUBM, plan.ncompsCYTO});
    }
    return quantities;
}

namespace {

// The run from the table's opening on, once the file names are said; hinted
// when the command line has had the run's one hint.
int Run_on_table(const Run_options& options, const std::string& quantity, const Run_files& files, std::ostream& console,
                 std::ostream& hints, bool hinted)
{
    struct stat input_info;
    const int input = Open_input(files.infname, input_info);
    if (input < 0) {
        Say_file_error(console, File_error::cant_open, files.infname);
        return exit_file_error;
    }
    Line_reader reader;
    try {
        // The pass's threads for a table of this size, as Summarise_table counts them.
        Start_reading(reader, input,
                      Thread_count(std::getenv("DENDSUM_THREADS"), static_cast<std::uint64_t>(input_info.st_size)));
        std::string_view header;
        const Read_status read = Read_line(reader, header);
        if (read == Read_status::error) {
            Say_read_error(console, Reading_problem(reader), reader.compression, files.infname);
            Stop_reading(reader);
            return exit_file_error;
        }
        const std::string header_line = read == Read_status::line ? std::string(header) : std::string();
        const Column_plan plan = Plan_columns(header_line, quantity);
        Say_plan(console, plan);
        if (!hinted) {
            Hint_about_header(header_line, plan, quantity, files.infname, hints);
        }
        if (Would_replace_input(files.infname, files.outfname, input_info)) {
            Say_file_error(console, File_error::would_replace_input, files.outfname);
            Stop_reading(reader);
            return exit_usage_error;
        }
        return Summarise_table(reader, plan, quantity, files, options.precision, console);
    } catch (const std::bad_alloc&) {
        // No memory for the header's names, their columns or the pass's start.
        Stop_reading(reader);
        Say_read_error(console, Read_problem::out_of_memory, reader.compression, files.infname);
        return exit_file_error;
    }
}

}  // namespace

int Run_dendsum(int argc, const char* const* argv, std::ostream& console, std::ostream& hints)
{
    Run_options options;
    Option_problem problem;
    if (!Read_options(argc, argv, options, problem)) {
        Say_option_problem(console, problem);
        Say_usage(console);
        return exit_usage_error;
    }
    if (options.help) {
        Say_help(console);
        return exit_success;
    }
    if (options.version) {
        Say_version(console);
        return exit_success;
    }
    const int table = options.table_argument;
    if (argc - table < 2) {
        Say_usage(console);
        return exit_usage_error;
    }
    const std::vector<std::string> arguments{argv[table], argv[table + 1]};
    Say_arguments(console, argc, arguments[0], arguments[1]);
    // At most one hint a run: the header's only when the command line gave none.
    const bool hinted = Hint_about_late_options(argc, argv, table + 2, hints);

    Run_files files;
    files.infname = arguments[0];
    const std::string& quantity = arguments[1];
    Say_table_name(console, files.infname);
    if (!Output_name(files.infname, quantity, files.outfname)) {
        Say_file_error(console, File_error::no_txt_in_name, files.infname);
        return exit_usage_error;
    }
    Say_summary_name(console, files.outfname);
    return Run_on_table(options, quantity, files, console, hints, hinted);
}

void Open_closed_standard_files()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // open takes the lowest free descriptor, fd itself once those below are open.
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            open("/dev/null", O_RDONLY);
        }
    }
}

int Status_with_report(int status, std::ostream& console, std::ostream& errors)
{
    console.flush();
    if (!console.fail()) {
        return status;
    }
    Say_report_unwritten(errors);
    return status == exit_success ? exit_file_error : status;
}
