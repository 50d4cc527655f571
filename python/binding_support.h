// What the extension's functions share: the numpy arrays that own the
// pass's pages, the arguments as the core takes them (paths, quantities,
// threads), the exceptions, each naming its file, and Python's signal
// handlers between the blocks of a pass.
#ifndef DENDSUM_PYTHON_BINDING_SUPPORT_H
#define DENDSUM_PYTHON_BINDING_SUPPORT_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "python/column_buffers.h"
#include "run/compression/compression.h"
#include "run/input/line_reader.h"

namespace py = pybind11;

// A numpy array of the shape that owns the column's pages, or a fresh
// empty one.
template <typename T>
py::array Owning_array(Column_buffer& column, const std::vector<py::ssize_t>& shape)
{
    std::vector<py::ssize_t> strides(shape.size(), static_cast<py::ssize_t>(sizeof(T)));
    py::ssize_t elements = 1;
    for (std::size_t d = shape.size(); d-- > 0;) {
        strides[d] *= elements;
        elements *= shape[d];
    }
    if (elements == 0) {
        Free_column(column);
        return py::array_t<T>(shape);
    }
    // The column keeps its pages until the capsule owns them, so that a
    // failure on the way (memory) leaves them to the pass's columns.
    auto owned = std::make_unique<Column_buffer>(column);
    py::capsule owner(owned.get(), [](void* pointer) {
        auto* pages = static_cast<Column_buffer*>(pointer);
        Free_column(*pages);
        delete pages;
    });
    column = Column_buffer();
    const T* const data = reinterpret_cast<const T*>(owned.release()->data);
    return py::array_t<T>(shape, strides, data, owner);
}

template <typename T>
py::array Column_array(Column_buffer& column, std::size_t count)
{
    return Owning_array<T>(column, {static_cast<py::ssize_t>(count)});
}

// The exception that Python's signal handlers raised in a pass.
struct Interruption {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
};

// A path as text for a message: its bytes as UTF-8, a byte that is not
// shown as \xff.
std::string Shown_path(const py::object& path);

// The path of a str, bytes or os.PathLike argument, as the file system takes
// it: a str encoded as os.fsencode does, so that the names os.listdir gives
// open. A NUL would cut the name short, so it raises ValueError as open()
// does.
std::string Path_of(const py::object& table);

// The path as the result's path attribute gives it.
py::object Path_name(const py::object& path);

// Raises the OSError (FileNotFoundError, PermissionError, ...) of errno for
// the file.
[[noreturn]] void Raise_errno(int error, const py::object& table);

// Raises an OSError for a table that cannot be read on, with what was read
// before as its partial attribute (None, or the fields of a result, or a
// dict of them, which the package makes into its objects).
[[noreturn]] void Raise_read_problem(Read_problem problem, Compression compression, const py::object& table,
                                     const py::object& partial);

// Raises MemoryError for a table whose read ran out of memory. It holds no
// partial summary: the records read before are let go, so that their memory
// is the interpreter's again.
[[noreturn]] void Raise_out_of_memory(const py::object& table);

// A quantity's text in UTF-8, as a header's names are compared with it. A
// str that UTF-8 cannot encode (a lone surrogate) names no column.
std::string Quantity_text(py::handle item, const std::string& what);

// The quantities of summarise()'s arguments, each checked: the one quantity,
// or those of the list, none empty and none twice.
std::vector<std::string> Quantities_of(const py::object& quantity, const py::object& quantities);

// The threads of the pass, by the rule of Thread_count: the argument, or the
// DENDSUM_THREADS variable when it is None.
int Threads_of(const py::object& threads);

// Holding the GIL for that moment only, lets Python's signal handlers run
// between blocks and chunks of the pass; false, with the exception they
// raised (KeyboardInterrupt) kept, stops it.
bool Let_signals_run(Interruption& interruption);

// A line the console would write, for an exception or a warning: without
// the prefix that marks it on the console, nor its newline.
std::string Line_without(std::string line, const std::string& prefix);

// Text for Python of bytes that may not be UTF-8 (a path, a header's names),
// a byte that is not shown as \xff, as the console shows it.
PyObject* Decoded(const std::string& text);

#endif
