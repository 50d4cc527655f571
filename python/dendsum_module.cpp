// The Python module `dendsum`: summarise() runs the command line's pass over
// a table for one quantity or several and returns the statistics as numpy
// arrays; read_summary() reads a summary file back into the same kind of
// result. The binding follows Python's conventions (exceptions, keyword
// arguments, snake_case); everything it computes comes from the core's
// rooms, as the command line computes it.
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "common/common.h"
#include "python/column_buffers.h"
#include "python/module_docs.h"
#include "python/module_passes.h"
#include "run/compression/compression.h"
#include "run/console.h"
#include "run/output/summary_reader.h"
#include "run/pass/pass.h"

namespace py = pybind11;

namespace {

constexpr std::size_t statistics = summary_statistics;

// A numpy array that owns the column's pages, or a fresh empty one.
template <typename T>
py::array Column_array(Column_buffer& column, std::size_t count)
{
    if (count == 0) {
        Free_column(column);
        return py::array_t<T>(0);
    }
    // The column keeps its pages until the capsule owns them, so that a
    // failure on the way (memory) leaves them to Result_columns.
    auto owned = std::make_unique<Column_buffer>(column);
    py::capsule owner(owned.get(), [](void* pointer) {
        auto* pages = static_cast<Column_buffer*>(pointer);
        Free_column(*pages);
        delete pages;
    });
    column = Column_buffer();
    const T* const data = reinterpret_cast<const T*>(owned.release()->data);
    return py::array_t<T>({static_cast<py::ssize_t>(count)}, {static_cast<py::ssize_t>(sizeof(T))}, data, owner);
}

// A result: one quantity's summary of one table (or of a summary file).
struct Summary {
    py::object path;  // str: the path as os.fsdecode gives it
    std::string quantity;
    py::array time;
    py::array stats[statistics];
    py::object nmembers = py::none();
    py::object ncomps = py::none();
    py::object ncompsSUBM = py::none();
    py::object ncompsCYTO = py::none();
    std::string ending = "table_end";
    py::object ending_record = py::none();
};

std::vector<std::string> Column_names(const Summary& summary)
{
    std::vector<std::string> names{"time"};
    for (const char* name : summary_statistic_names) {
        names.push_back(name + summary.quantity);
    }
    return names;
}

// The array of a name: "time", a statistic's name, or its name in the
// summary's header (the quantity appended).
py::object Column_of(const Summary& summary, const std::string& name)
{
    if (name == "time") {
        return summary.time;
    }
    for (std::size_t s = 0; s < statistics; ++s) {
        if (name == summary_statistic_names[s] || name == summary_statistic_names[s] + summary.quantity) {
            return summary.stats[s];
        }
    }
    throw py::key_error(name);
}

py::object To_pandas(const Summary& summary)
{
    py::module_ pandas;
    try {
        pandas = py::module_::import("pandas");
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_ImportError)) {
            throw;
        }
        PyErr_SetString(PyExc_ImportError,
                        "to_pandas() needs pandas, which is not installed (apt-get install python3-pandas)");
        throw py::error_already_set();
    }
    py::dict columns;
    const std::vector<std::string> names = Column_names(summary);
    columns[py::str(names[0])] = summary.time;
    for (std::size_t s = 0; s < statistics; ++s) {
        columns[py::str(names[s + 1])] = summary.stats[s];
    }
    return pandas.attr("DataFrame")(columns);
}

// A path as text for a message: its bytes as UTF-8, a byte that is not
// shown as \xff.
std::string Shown_path(const py::object& path)
{
    const py::object bytes = py::module_::import("os").attr("fsencode")(path);
    return bytes.attr("decode")("utf-8", "backslashreplace").cast<std::string>();
}

std::string Summary_repr(const Summary& summary)
{
    std::string text = "<dendsum.Summary of " + summary.quantity + " in " + Shown_path(summary.path) + ": " +
                       std::to_string(py::len(summary.time)) + " records, " + summary.ending;
    if (!summary.ending_record.is_none()) {
        text += " at record " + py::str(summary.ending_record).cast<std::string>();
    }
    return text + ">";
}

// The path of a str, bytes or os.PathLike argument, as the file system takes
// it: a str encoded as os.fsencode does, so that the names os.listdir gives
// open. A NUL would cut the name short, so it raises ValueError as open()
// does.
std::string Path_of(const py::object& table)
{
    std::string path = py::module_::import("os").attr("fsencode")(table).cast<std::string>();
    if (path.find('\0') != std::string::npos) {
        const py::object name = py::module_::import("os").attr("fspath")(table);
        throw py::value_error(py::module_::import("builtins").attr("ascii")(name).cast<std::string>() +
                              ": embedded null byte in the path");
    }
    return path;
}

// The path as the result's path attribute gives it.
py::object Path_name(const py::object& path)
{
    return py::module_::import("os").attr("fsdecode")(path);
}

// Raises the OSError (FileNotFoundError, PermissionError, ...) of errno for
// the file.
[[noreturn]] void Raise_errno(int error, const py::object& table)
{
    errno = error;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, py::module_::import("os").attr("fspath")(table).ptr());
    throw py::error_already_set();
}

// Raises an OSError for a table that cannot be read on, with what was read
// before as its partial attribute (None, or a Summary, or a dict of them).
[[noreturn]] void Raise_read_problem(Read_problem problem, Compression compression, const py::object& table,
                                     const py::object& partial)
{
    const py::object error = py::module_::import("builtins")
                                 .attr("OSError")(EIO, Read_problem_message(problem, compression),
                                                  py::module_::import("os").attr("fspath")(table));
    error.attr("partial") = partial;
    PyErr_SetObject(PyExc_OSError, error.ptr());
    throw py::error_already_set();
}

// Raises MemoryError for a table whose read ran out of memory. It holds no
// partial summary: the records read before are let go, so that their memory
// is the interpreter's again.
[[noreturn]] void Raise_out_of_memory(const py::object& table)
{
    const std::string text = Shown_path(table) + ": " +
                             Read_problem_message(Read_problem::out_of_memory, Compression::none);
    PyErr_SetString(PyExc_MemoryError, text.c_str());
    throw py::error_already_set();
}

// A quantity's text in UTF-8, as a header's names are compared with it. A
// str that UTF-8 cannot encode (a lone surrogate) names no column.
std::string Quantity_text(const py::handle item, const std::string& what)
{
    if (!py::isinstance<py::str>(item)) {
        throw py::type_error(what + " must be a str, not " +
                             py::str(item.get_type().attr("__name__")).cast<std::string>());
    }
    Py_ssize_t size = 0;
    const char* const text = PyUnicode_AsUTF8AndSize(item.ptr(), &size);
    if (text == nullptr) {
        PyErr_Clear();
        throw py::value_error("the quantity " +
                              py::module_::import("builtins").attr("ascii")(item).cast<std::string>() +
                              " cannot be encoded in UTF-8");
    }
    return std::string(text, static_cast<std::size_t>(size));
}

std::vector<std::string> Quantities_of(const py::object& quantity, const py::object& quantities)
{
    if (quantity.is_none() == quantities.is_none()) {
        throw py::type_error("summarise() takes one quantity or quantities=[...], not both and not neither");
    }
    std::vector<std::string> names;
    if (!quantity.is_none()) {
        names.push_back(Quantity_text(quantity, "the quantity"));
    } else {
        if (py::isinstance<py::str>(quantities) || py::isinstance<py::bytes>(quantities)) {
            throw py::type_error("quantities must be a list of str, not one string");
        }
        for (const py::handle item : py::iter(quantities)) {
            names.push_back(Quantity_text(item, "each of the quantities"));
        }
        if (names.empty()) {
            throw py::value_error("quantities is empty: name at least one quantity");
        }
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty()) {
            throw py::value_error("a quantity must not be empty");
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (names[i] == names[j]) {
                throw py::value_error("the quantity " + names[i] + " is named twice");
            }
        }
    }
    return names;
}

// The threads of the pass, by the rule of Thread_count: the argument, or the
// DENDSUM_THREADS variable when it is None.
int Threads_of(const py::object& threads)
{
    if (threads.is_none()) {
        return Thread_count(std::getenv("DENDSUM_THREADS"));
    }
    if (!py::isinstance<py::int_>(threads) || py::isinstance<py::bool_>(threads)) {
        throw py::type_error("threads must be an int or None, not " +
                             py::str(threads.get_type().attr("__name__")).cast<std::string>());
    }
    // An int beyond long long is out of range too, not a failed cast.
    int overflow = 0;
    const long long wanted = PyLong_AsLongLongAndOverflow(threads.ptr(), &overflow);
    if (wanted == -1 && PyErr_Occurred() != nullptr) {
        throw py::error_already_set();
    }
    if (overflow != 0 || wanted < 1 || wanted > max_threads) {
        throw py::value_error("threads must be from 1 to " + std::to_string(max_threads) + ", not " +
                              (overflow != 0 ? std::string("an int beyond 64 bits") : std::to_string(wanted)));
    }
    return Thread_count(std::to_string(wanted).c_str());
}

// The exception that Python's signal handlers raised in a pass.
struct Interruption {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
};

// Holding the GIL for that moment only, lets Python's signal handlers run
// between blocks and chunks of the pass; false, with the exception they
// raised (KeyboardInterrupt) kept, stops it.
bool Let_signals_run(Interruption& interruption)
{
    const py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) {
        PyErr_Fetch(&interruption.type, &interruption.value, &interruption.traceback);
        return false;
    }
    return true;
}

py::int_ Count(int count)
{
    return py::int_(count);
}

// The results of a pass, one per quantity; each has its own time array.
std::vector<Summary> Results_of(const py::object& path_name, const std::vector<std::string>& quantities,
                                Table_pass& pass)
{
    std::vector<Summary> results(quantities.size());
    const std::size_t count = pass.columns.records;
    py::array time = Column_array<double>(pass.columns.time, count);
    for (std::size_t q = 0; q < quantities.size(); ++q) {
        Summary& summary = results[q];
        summary.path = path_name;
        summary.quantity = quantities[q];
        summary.time = q == 0 ? time : py::array(time.attr("copy")());
        for (std::size_t s = 0; s < statistics; ++s) {
            summary.stats[s] = Column_array<float>(pass.columns.stats[q * statistics + s], count);
        }
        const Column_plan& plan = pass.plans[q];
        summary.nmembers = Count(plan.nmembers);
        summary.ncomps = Count(plan.ncomps);
        summary.ncompsSUBM = Count(plan.ncompsSUBM);
        summary.ncompsCYTO = Count(plan.ncompsCYTO);
        summary.ending = Ending_name(pass.end);
        if (pass.end == Rows_end::empty_line || pass.end == Rows_end::incomplete) {
            summary.ending_record = py::int_(count + 1);
        }
    }
    return results;
}

py::object Results_object(std::vector<Summary>& results, bool several, const std::vector<std::string>& quantities)
{
    if (!several) {
        return py::cast(std::move(results[0]));
    }
    py::dict by_quantity;
    for (std::size_t q = 0; q < results.size(); ++q) {
        by_quantity[py::str(quantities[q])] = py::cast(std::move(results[q]));
    }
    return by_quantity;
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
    if (pass.header_problem != Read_problem::none || pass.plans.empty()) {
        Raise_read_problem(pass.header_problem, pass.compression, table, py::none());
    }
    std::vector<Summary> results = Results_of(Path_name(table), names, pass);
    py::object result = Results_object(results, !quantities.is_none(), names);
    if (pass.end == Rows_end::read_error) {
        Raise_read_problem(pass.problem, pass.compression, table, result);
    }
    return result;
}

// Reading a summary file back.

Summary Summary_of_read(const py::object& path_name, Summary_read& read)
{
    Summary summary;
    summary.path = path_name;
    summary.quantity = read.quantity;
    if (read.problem != Read_problem::none) {
        summary.ending = Ending_name(Rows_end::read_error);
    }
    const std::size_t count = read.columns.records;
    summary.time = Column_array<double>(read.columns.time, count);
    for (std::size_t s = 0; s < statistics; ++s) {
        summary.stats[s] = Column_array<float>(read.columns.stats[s], count);
    }
    return summary;
}

Summary Read_summary(const py::object& file)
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
    Summary summary = Summary_of_read(Path_name(file), read);
    if (read.problem != Read_problem::none) {
        Raise_read_problem(read.problem, read.compression, file, py::cast(summary));
    }
    return summary;
}

}  // namespace

PYBIND11_MODULE(dendsum, module)
{
    module.doc() = module_doc;
    module.attr("__version__") = DENDSUM_VERSION;

    py::class_<Summary>(module, "Summary", summary_doc)
        .def_readonly("path", &Summary::path, "The table's (or summary file's) path.")
        .def_readonly("quantity", &Summary::quantity, "The quantity summarised.")
        .def_readonly("time", &Summary::time, "The time of each record (float64).")
        .def_property_readonly(
            "M_cytosol", [](const Summary& s) { return s.stats[0]; }, "The cytosol mean (float32).")
        .def_property_readonly(
            "S_cytosol", [](const Summary& s) { return s.stats[1]; },
            "The cytosol standard deviation from the deviations about the mean (float32).")
        .def_property_readonly(
            "S_cytosol1", [](const Summary& s) { return s.stats[2]; },
            "The cytosol standard deviation from the mean of squares (float32).")
        .def_property_readonly(
            "M_submembrane", [](const Summary& s) { return s.stats[3]; }, "The submembrane mean (float32).")
        .def_property_readonly(
            "S_submembrane", [](const Summary& s) { return s.stats[4]; },
            "The submembrane standard deviation from the deviations about the mean (float32).")
        .def_property_readonly(
            "S_submembrane1", [](const Summary& s) { return s.stats[5]; },
            "The submembrane standard deviation from the mean of squares (float32).")
        .def_readonly("nmembers", &Summary::nmembers, "The header's number of names, or None.")
        .def_readonly("ncomps", &Summary::ncomps, "The quantity's dendrite columns, or None.")
        .def_readonly("ncompsSUBM", &Summary::ncompsSUBM, "Its submembrane columns, or None.")
        .def_readonly("ncompsCYTO", &Summary::ncompsCYTO, "Its cytosol columns, or None.")
        .def_readonly("ending", &Summary::ending,
                      "Why the pass ended: \"table_end\", \"empty_line\", \"incomplete_line\" or \"read_error\".")
        .def_readonly("ending_record", &Summary::ending_record,
                      "The number of the empty or incomplete record (1 for the line after the header), or None.")
        .def_property_readonly("names", &Column_names,
                               "The summary header's names: \"time\", then each statistic's with the quantity.")
        .def("__len__", [](const Summary& s) { return py::len(s.time); })
        .def("__getitem__", &Column_of, py::arg("name"))
        .def("__repr__", &Summary_repr)
        .def("to_pandas", &To_pandas,
             "A pandas DataFrame with a column per name of the summary's header (\"time\", \"M_cytosolCa\", ...).\n"
             "Raises ImportError when pandas is not installed.");

    module.def("summarise", &Summarise, py::arg("table"), py::arg("quantity") = py::none(), py::kw_only(),
               py::arg("quantities") = py::none(), py::arg("threads") = py::none(), summarise_doc);

    module.def("read_summary", &Read_summary, py::arg("path"), read_summary_doc);
}
