// What the extension's functions share: the arrays, the arguments, the
// exceptions and the signals (binding_support.h).
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "python/binding_support.h"
#include "run/console.h"
#include "run/pass/pass.h"

std::string Shown_path(const py::object& path)
{
    // fsencode turns the surrogates that stand for undecodable bytes in a str path back into those
    // bytes, so backslashreplace can spell them out and the result is valid UTF-8.
    const py::object bytes = py::module_::import("os").attr("fsencode")(path);
    return bytes.attr("decode")("utf-8", "backslashreplace").cast<std::string>();
}

std::string Path_of(const py::object& table)
{
    std::string path = py::module_::import("os").attr("fsencode")(table).cast<std::string>();
    // The std::string holds the whole name, NUL included, so the check has to come before a C call
    // takes it as a terminated string.
    if (path.find('\0') != std::string::npos) {
        const py::object name = py::module_::import("os").attr("fspath")(table);
        // ascii() writes the NUL as \x00 and escapes surrogates, which keeps the message
        // printable.
        throw py::value_error(py::module_::import("builtins").attr("ascii")(name).cast<std::string>() +
                              ": embedded null byte in the path");
    }
    return path;
}

py::object Path_name(const py::object& path)
{
    return py::module_::import("os").attr("fsdecode")(path);
}

[[noreturn]] void Raise_errno(int error, const py::object& table)
{
    errno = error;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, py::module_::import("os").attr("fspath")(table).ptr());
    // Carries the Python error just set through the C++ frames; pybind11 restores it when the call
    // returns to Python.
    throw py::error_already_set();
}

[[noreturn]] void Raise_read_problem(Read_problem problem, Compression compression, const py::object& table,
                                     const py::object& partial)
{
    // The instance is built by hand, not by a PyErr_ helper, because an attribute is added before
    // it is raised. The three arguments become its errno, strerror and filename.
    const py::object error = py::module_::import("builtins")
                                 .attr("OSError")(EIO, Read_problem_message(problem, compression),
                                                  py::module_::import("os").attr("fspath")(table));
    error.attr("partial") = partial;
    PyErr_SetObject(PyExc_OSError, error.ptr());
    throw py::error_already_set();
}

[[noreturn]] void Raise_out_of_memory(const py::object& table)
{
    const std::string text = Shown_path(table) + ": " +
                             Read_problem_message(Read_problem::out_of_memory, Compression::none);
    PyErr_SetString(PyExc_MemoryError, text.c_str());
    throw py::error_already_set();
}

std::string Quantity_text(const py::handle item, const std::string& what)
{
    if (!py::isinstance<py::str>(item)) {
        throw py::type_error(what + " must be a str, not " +
                             py::str(item.get_type().attr("__name__")).cast<std::string>());
    }
    Py_ssize_t size = 0;
    // The buffer belongs to the str object, hence the copy at the end; taking the size too keeps
    // an embedded NUL in the copy.
    const char* const text = PyUnicode_AsUTF8AndSize(item.ptr(), &size);
    if (text == nullptr) {
        // The UnicodeEncodeError is still set and must go before another exception is thrown in
        // its place.
        PyErr_Clear();
        throw py::value_error("the quantity " +
                              py::module_::import("builtins").attr("ascii")(item).cast<std::string>() +
                              " cannot be encoded in UTF-8");
    }
    return std::string(text, static_cast<std::size_t>(size));
}

std::vector<std::string> Quantities_of(const py::object& quantity, const py::object& quantities)
{
    // Equal means both were given or both left out, so one comparison catches the two wrong calls.
    if (quantity.is_none() == quantities.is_none()) {
        throw py::type_error("summarise() takes one quantity or quantities=[...], not both and not neither");
    }
    std::vector<std::string> names;
    if (!quantity.is_none()) {
        names.push_back(Quantity_text(quantity, "the quantity"));
    } else {
        // A str is itself iterable: "rho" would otherwise pass as the three quantities r, h and o.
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
    // Each name is compared with those before it, so a, b, a fails at i = 2, j = 0. The single
    // quantity goes through the same loop for the check on empty text.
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

int Threads_of(const py::object& threads)
{
    if (threads.is_none()) {
        return Thread_count(std::getenv("DENDSUM_THREADS"));
    }
    // In Python bool is a subclass of int, so without the second test True would count as one
    // thread.
    if (!py::isinstance<py::int_>(threads) || py::isinstance<py::bool_>(threads)) {
        throw py::type_error("threads must be an int or None, not " +
                             py::str(threads.get_type().attr("__name__")).cast<std::string>());
    }
    // An int beyond long long is out of range too, not a failed cast.
    int overflow = 0;
    const long long wanted = PyLong_AsLongLongAndOverflow(threads.ptr(), &overflow);
    // A result of -1 is ambiguous: the argument may be -1, or too large, or the conversion may
    // have failed. Only the last leaves an exception set. For 2**70 overflow is 1 and no exception
    // is set, so the range check below reports it.
    if (wanted == -1 && PyErr_Occurred() != nullptr) {
        throw py::error_already_set();
    }
    if (overflow != 0 || wanted < 1 || wanted > max_threads) {
        throw py::value_error("threads must be from 1 to " + std::to_string(max_threads) + ", not " +
                              (overflow != 0 ? std::string("an int beyond 64 bits") : std::to_string(wanted)));
    }
    return Thread_count(std::to_string(wanted).c_str());
}

bool Let_signals_run(Interruption& interruption)
{
    // The destructor gives the GIL back on both returns. Handlers run only in Python's main
    // thread; on another thread the check returns 0.
    const py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) {
        // Fetching clears the thread's error indicator and hands over the three references, so
        // whoever holds the interruption must restore or release them, with the GIL held.
        PyErr_Fetch(&interruption.type, &interruption.value, &interruption.traceback);
        return false;
    }
    return true;
}

std::string Line_without(std::string line, const std::string& prefix)
{
    // compare clamps to the line's length, so a line shorter than the prefix is merely unequal.
    if (line.compare(0, prefix.size(), prefix) == 0) {
        line.erase(0, prefix.size());
    }
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

PyObject* Decoded(const std::string& text)
{
    // A new reference, which the caller owns.
    PyObject* const decoded =
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "backslashreplace");
    if (decoded == nullptr) {
        throw py::error_already_set();
    }
    return decoded;
}
