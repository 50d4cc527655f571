// The extension dendsum._core beneath the Python package dendsum
// (python/dendsum/): summarise() runs the command line's pass over a table
// for one quantity or several, read_summary() reads a summary file back and
// quantities() lists a header's quantities. Each gives the fields of the
// package's results as dicts, tuples and numpy arrays that own the pages the
// pass filled; the package makes its objects of them. Errors are Python's own
// exceptions, each naming the file; everything computed comes from the core's
// rooms, as the command line computes it.
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "common/common.h"
#include "python/binding_support.h"
#include "python/column_buffers.h"
#include "python/module_passes.h"
#include "run/compression/compression.h"
#include "run/console.h"
#include "run/options.h"
#include "run/output/summary_file.h"
#include "run/output/summary_reader.h"
#include "run/pass/pass.h"
#include "run/run.h"

namespace py = pybind11;

namespace {

constexpr std::size_t statistics = summary_statistics;

// The arrays that write_summary() takes, converted where they are not
// contiguous float64 (the time) and float32 (the statistics).
using double_column = py::array_t<double, py::array::c_style | py::array::forcecast>;
using float_column = py::array_t<float, py::array::c_style | py::array::forcecast>;

// The one hint the command line gives about the header, for a quantity that
// selects no column of some kind (the header's control byte, or the kinds it
// lacks), without the program's name before it; None when it selects columns
// of every kind.
py::object Header_hint(const std::string& header_line, const Column_plan& plan, const std::string& quantity,
                       const std::string& path)
{
    if (plan.ncomps > 0 && plan.ncompsSUBM > 0 && plan.ncompsCYTO > 0) {
        return py::none();
    }
    std::ostringstream hints;
    Hint_about_header(header_line, plan, quantity, path, hints);
    const std::string text = Line_without(hints.str(), "dendsum: ");
    if (text.empty()) {
        return py::none();
    }
    return py::reinterpret_steal<py::str>(Decoded(text));
}

// What makes a Summary (python/dendsum/_summary.py), as keyword arguments:
// the arrays, the counts and how the pass ended.
py::dict Summary_fields(const py::object& path_name, const std::string& quantity, py::array time,
                        Result_columns& columns, std::size_t first_statistic)
{
    py::dict fields;
    fields["path"] = path_name;
    fields["quantity"] = quantity;
    fields["time"] = std::move(time);
    for (std::size_t s = 0; s < statistics; ++s) {
        fields[summary_statistic_names[s]] = Column_array<float>(columns.stats[first_statistic + s], columns.records);
    }
    return fields;
}

void Add_ending(py::dict& fields, Rows_end end, std::size_t records)
{
    fields["ending"] = Ending_name(end);
    fields["ending_record"] =
        end == Rows_end::empty_line || end == Rows_end::incomplete ? py::object(py::int_(records + 1)) : py::none();
}

void Add_counts(py::dict& fields, const Column_plan& plan)
{
    fields["nmembers"] = plan.nmembers;
    fields["ncomps"] = plan.ncomps;
    fields["ncompsSUBM"] = plan.ncompsSUBM;
    fields["ncompsCYTO"] = plan.ncompsCYTO;
}

// The fields of each quantity's summary, with the hint about its columns
// ("hint", a str or None); each has its own time array.
py::list Results_of(const py::object& path_name, const std::string& path, const std::vector<std::string>& quantities,
                    Table_pass& pass)
{
    py::list results;
    const std::size_t count = pass.columns.records;
    const py::array time = Column_array<double>(pass.columns.time, count);
    for (std::size_t q = 0; q < quantities.size(); ++q) {
        py::dict fields = Summary_fields(path_name, quantities[q], q == 0 ? time : py::array(time.attr("copy")()),
                                         pass.columns, q * statistics);
        Add_counts(fields, pass.plans[q]);
        Add_ending(fields, pass.end, count);
        fields["hint"] = Header_hint(pass.header_line, pass.plans[q], quantities[q], path);
        results.append(fields);
    }
    return results;
}

// The fields of the summaries as summarise() takes them: one quantity's
// alone, or several in a dict by quantity.
py::object Results_object(const py::list& results, bool several, const std::vector<std::string>& quantities)
{
    if (!several) {
        return results[0];
    }
    py::dict by_quantity;
    for (std::size_t q = 0; q < quantities.size(); ++q) {
        by_quantity[py::str(quantities[q])] = results[q];
    }
    return by_quantity;
}

// Raises what keeps a pass from having a result: the table's errno, the
// exception a signal handler raised, memory that ran out, a header that
// could not be read.
template <typename Pass>
void Raise_failed_pass(const Pass& pass, const Interruption& interruption, const py::object& table)
{
    if (pass.open_error != 0) {
        Raise_errno(pass.open_error, table);
    }
    if (pass.interrupted) {
        PyErr_Restore(interruption.type, interruption.value, interruption.traceback);
        throw py::error_already_set();
    }
    if (pass.columns.out_of_memory || pass.header_problem == Read_problem::out_of_memory ||
        pass.problem == Read_problem::out_of_memory) {
        Raise_out_of_memory(table);
    }
    if (pass.header_problem != Read_problem::none) {
        Raise_read_problem(pass.header_problem, pass.compression, table, py::none());
    }
}

py::object Summarise(const py::object& table, const py::object& quantity, const py::object& quantities,
                     const py::object& threads)
{
    const std::string path = Path_of(table);
    const std::vector<std::string> names = Quantities_of(quantity, quantities);
    const int thread_count = Threads_of(threads);
    Table_pass pass;
    Interruption interruption;
    {
        const py::gil_scoped_release released;
        Run_pass(
            path, names, thread_count, [&interruption] { return Let_signals_run(interruption); }, pass);
    }
    Raise_failed_pass(pass, interruption, table);
    const py::list results = Results_of(Path_name(table), path, names, pass);
    py::object result = Results_object(results, !quantities.is_none(), names);
    if (pass.end == Rows_end::read_error) {
        Raise_read_problem(pass.problem, pass.compression, table, result);
    }
    return result;
}

// Reading a summary file back.

py::dict Read_summary(const py::object& file)
{
    const std::string path = Path_of(file);
    Summary_read read;
    {
        const py::gil_scoped_release released;
        Read_summary_file(path, read);
    }
    if (read.open_error != 0) {
        Raise_errno(read.open_error, file);
    }
    if (read.columns.out_of_memory || read.problem == Read_problem::out_of_memory) {
        Raise_out_of_memory(file);
    }
    const std::string shown = Shown_path(file);
    if (read.not_a_summary) {
        throw py::value_error(shown + ": not a dendsum summary: its first line is not \"#  time\" and the " +
                              "six statistics' names");
    }
    if (read.bad_line != 0) {
        throw py::value_error(shown + ": line " + std::to_string(read.bad_line) +
                              " is not a summary line of a time and six statistics");
    }
    py::dict fields = Summary_fields(Path_name(file), read.quantity,
                                     Column_array<double>(read.columns.time, read.columns.records), read.columns, 0);
    if (read.problem != Read_problem::none) {
        fields["ending"] = Ending_name(Rows_end::read_error);
        Raise_read_problem(read.problem, read.compression, file, fields);
    }
    return fields;
}

// The quantities of a table's header, each with its dendrite, submembrane
// and cytosol column counts, in the header's order.
py::list Quantities(const py::object& table)
{
    const std::string path = Path_of(table);
    Header_read read;
    {
        const py::gil_scoped_release released;
        Read_table_header(path, read);
    }
    if (read.open_error != 0) {
        Raise_errno(read.open_error, table);
    }
    if (read.problem == Read_problem::out_of_memory) {
        Raise_out_of_memory(table);
    }
    if (read.problem != Read_problem::none) {
        Raise_read_problem(read.problem, read.compression, table, py::none());
    }
    py::list quantities;
    for (const Header_quantity& found : Header_quantities(read.header_line)) {
        quantities.append(py::make_tuple(found.quantity, found.dendrite, found.submembrane, found.cytosol));
    }
    return quantities;
}

// The values of the columns of a kind that the quantity selects, as the
// fields of a Columns (python/dendsum/_columns.py), with the hint.
py::dict Columns(const py::object& table, const py::handle& quantity, const std::string& kind,
                 const py::object& threads)
{
    const std::string path = Path_of(table);
    const std::string name = Quantity_text(quantity, "the quantity");
    if (name.empty()) {
        throw py::value_error("a quantity must not be empty");
    }
    const int thread_count = Threads_of(threads);
    Values_pass pass;
    Interruption interruption;
    {
        const py::gil_scoped_release released;
        Run_values_pass(
            path, name, kind, thread_count, [&interruption] { return Let_signals_run(interruption); }, pass);
    }
    if (pass.unknown_kind) {
        throw py::value_error("kind must be dendrite, submembrane or cytosol, not " + kind);
    }
    Raise_failed_pass(pass, interruption, table);
    py::dict fields;
    fields["path"] = Path_name(table);
    fields["quantity"] = name;
    fields["kind"] = kind;
    py::list names;
    for (const std::string& column : pass.names) {
        names.append(py::reinterpret_steal<py::str>(Decoded(column)));
    }
    fields["names"] = names;
    const std::size_t records = pass.columns.records;
    fields["time"] = Column_array<double>(pass.columns.time, records);
    fields["values"] = Owning_array<float>(
        pass.columns.values, {static_cast<py::ssize_t>(records), static_cast<py::ssize_t>(pass.columns.width)});
    Add_ending(fields, pass.end, records);
    // Warned only when the kind asked for has no column.
    fields["hint"] = pass.positions.empty() ? Header_hint(pass.header_line, pass.plan, name, path) : py::none();
    if (pass.end == Rows_end::read_error) {
        Raise_read_problem(pass.problem, pass.compression, table, fields);
    }
    return fields;
}

// Writes a summary file of the arrays, as the command line writes the
// summary of records with these statistics.
void Write_summary(const py::object& file, const std::string& quantity, const double_column& time,
                   const py::tuple& stats, const std::string& precision_text)
{
    const std::string path = Path_of(file);
    Field_precision precision;
    if (!Precision_of(precision_text, precision)) {
        throw py::value_error("precision must be \"fixed\", \"full\" or a count of digits from 1 to 17, not " +
                              precision_text);
    }
    if (stats.size() != statistics) {
        throw py::value_error("write_summary() takes the six statistics' arrays");
    }
    std::vector<float_column> columns;
    Summary_columns records;
    records.time = time.data();
    records.count = static_cast<std::size_t>(time.size());
    for (std::size_t s = 0; s < statistics; ++s) {
        columns.push_back(stats[s].cast<float_column>());
        if (static_cast<std::size_t>(columns[s].size()) != records.count) {
            throw py::value_error(std::string(summary_statistic_names[s]) + " has not a value for each time");
        }
        records.stats[s] = columns[s].data();
    }
    Summary_file_problem problem;
    {
        const py::gil_scoped_release released;
        problem = Write_summary_file(path, quantity, records, precision);
    }
    switch (problem.fault) {
    case Summary_file_fault::none:
        return;
    case Summary_file_fault::format_not_in_build: {
        std::ostringstream said;
        Say_format_not_in_build(said, problem.compression, Shown_path(file));
        throw py::value_error(Line_without(said.str(), "*****  "));
    }
    case Summary_file_fault::out_of_memory:
        PyErr_SetString(PyExc_MemoryError, (Shown_path(file) + ": out of memory for the summary's lines").c_str());
        throw py::error_already_set();
    case Summary_file_fault::cant_create:
    case Summary_file_fault::cant_write:
        Raise_errno(problem.error != 0 ? problem.error : EIO, file);
    }
}

}  // namespace

// The extension beneath the package dendsum (python/dendsum/): the passes
// and reads, which give the fields of the package's results as plain dicts,
// lists and numpy arrays.
PYBIND11_MODULE(_core, module)
{
    module.doc() = "The passes beneath the dendsum package; use dendsum's own functions.";
    module.attr("__version__") = DENDSUM_VERSION;
    module.attr("statistic_names") = py::make_tuple(summary_statistic_names[0], summary_statistic_names[1],
                                                    summary_statistic_names[2], summary_statistic_names[3],
                                                    summary_statistic_names[4], summary_statistic_names[5]);
    module.def("summarise", &Summarise, py::arg("table"), py::arg("quantity") = py::none(), py::kw_only(),
               py::arg("quantities") = py::none(), py::arg("threads") = py::none());
    module.def("read_summary", &Read_summary, py::arg("path"));
    module.def("quantities", &Quantities, py::arg("table"));
    module.def("columns", &Columns, py::arg("table"), py::arg("quantity"), py::arg("kind"), py::kw_only(),
               py::arg("threads") = py::none());
    module.def("write_summary", &Write_summary, py::arg("path"), py::arg("quantity"), py::arg("time"), py::arg("stats"),
               py::arg("precision"));
}
