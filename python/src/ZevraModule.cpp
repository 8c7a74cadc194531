// The native half of the Python module zevra: one ZevraSparse per Solver,
// its calls made with the GIL released, each returning the library's result
// code, which the Python half turns into an exception in one place. The
// arrays come from the Python half already in the library's format; here
// they are only checked for type, layout and size, so that no call reads or
// writes outside them.

#include "ZevraSparse.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <climits>
#include <mutex>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

// The data of `a` when it is a one-dimensional, contiguous, writable array
// of `length` elements of type T; otherwise a TypeError or ValueError.
template <class T>
T* VectorData(py::array& a, py::ssize_t length, const char* name)
{
    if (!py::isinstance<py::array_t<T>>(a) || a.ndim() != 1 || !(a.flags() & py::array::c_style) ||
        !a.writeable()) {
        throw py::type_error(std::string(name) + ": expected a contiguous, writable 1-D array of " +
                             py::str(py::dtype::of<T>()).cast<std::string>());
    }
    if (a.shape(0) != length) {
        throw py::value_error(std::string(name) + ": expected " + std::to_string(length) + " entries, got " +
                              std::to_string(a.shape(0)));
    }
    return static_cast<T*>(a.mutable_data());
}

// A matrix in the library's format, its sizes read from the arrays.
struct UpperTriangle {
    int n;
    int nnz;
    int* colptr;
    int* rowind;
    double* values;
};

UpperTriangle MatrixArrays(py::array& colptr, py::array& rowind, py::array& values)
{
    if (colptr.ndim() != 1 || colptr.shape(0) < 2 || colptr.shape(0) - 1 > INT_MAX || rowind.ndim() != 1 ||
        rowind.shape(0) > INT_MAX) {
        throw py::value_error("colptr and rowind: sizes outside the library's 32-bit limits");
    }
    UpperTriangle a;
    a.n = static_cast<int>(colptr.shape(0) - 1);
    a.nnz = static_cast<int>(rowind.shape(0));
    a.colptr = VectorData<int>(colptr, a.n + 1LL, "colptr");
    a.rowind = VectorData<int>(rowind, a.nnz, "rowind");
    a.values = VectorData<double>(values, a.nnz, "values");
    return a;
}

class Solver {
public:
    int Factorize(py::array colptr, py::array rowind, py::array values)
    {
        const UpperTriangle a = MatrixArrays(colptr, rowind, values);
        return Released([&] { return solver.Factorize(a.n, a.nnz, a.colptr, a.rowind, a.values); });
    }

    // Solves in place for the columns of x: a vector of n doubles, or an
    // n x k array by columns (Fortran order). One column goes through Solve,
    // more through MultiSolve, in blocks that keep k n within one call's limit.
    int Solve(py::array x)
    {
        const int n = solver.Order();
        if (!py::isinstance<py::array_t<double>>(x) || (x.ndim() != 1 && x.ndim() != 2) || !x.writeable() ||
            !(x.flags() & py::array::f_style)) {
            throw py::type_error("x: expected a writable float64 vector or Fortran-ordered 2-D array");
        }
        if (x.shape(0) != n) {
            throw py::value_error("x: expected " + std::to_string(n) + " rows, got " + std::to_string(x.shape(0)));
        }
        const py::ssize_t columns = x.ndim() == 1 ? 1 : x.shape(1);
        double* const first = static_cast<double*>(x.mutable_data());
        return Released([&] { return SolveColumns(first, columns); });
    }

    int Order() const { return solver.Order(); }
    int FactorNonzeros() const { return solver.FactorNonzeros(); }
    bool IsFactorized() const { return solver.IsFactorized(); }

private:
    // Runs call() without the GIL, one call at a time on this object.
    template <class Call>
    int Released(Call call)
    {
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> lock(busy);
        return call();
    }

    int SolveColumns(double* first, py::ssize_t columns)
    {
        const int n = solver.Order();
        if (columns == 1) {
            double* rhs = first;
            return solver.Solve(n, rhs);
        }
        const py::ssize_t blockColumns = n > 0 ? INT_MAX / n : 1;
        std::vector<char*> list;
        for (py::ssize_t start = 0; start < columns; start += blockColumns) {
            const py::ssize_t count = std::min(blockColumns, columns - start);
            list.clear();
            for (py::ssize_t j = start; j < start + count; ++j) {
                list.push_back(reinterpret_cast<char*>(first + j * n));
            }
            char** rhsList = list.data();
            const int result = solver.MultiSolve(n, static_cast<int>(count), rhsList);
            if (result != ZevraSparse::Success) {
                return result;
            }
        }
        return ZevraSparse::Success;
    }

    ZevraSparse solver;
    std::mutex busy;
};

}  // namespace

PYBIND11_MODULE(_zevra, m)
{
    m.doc() = "The native part of zevra: ZevraSparse with the GIL released. Use zevra, not this module.";
    m.attr("SUCCESS") = ZevraSparse::Success;
    m.attr("NOT_POSITIVE_DEFINITE") = ZevraSparse::NotPositiveDefinite;
    m.attr("OUT_OF_MEMORY") = ZevraSparse::OutOfMemory;
    m.attr("INVALID_ARGUMENTS") = ZevraSparse::InvalidArguments;
    m.attr("INTERNAL_FAILURE") = ZevraSparse::InternalFailure;
    m.attr("NO_MANAGER") = ZevraSparse::NoManager;

    py::class_<Solver>(m, "Solver")
        .def(py::init<>())
        .def("factorize", &Solver::Factorize, py::arg("colptr").noconvert(), py::arg("rowind").noconvert(),
             py::arg("values").noconvert())
        .def("solve", &Solver::Solve, py::arg("x").noconvert())
        .def_property_readonly("order", &Solver::Order)
        .def_property_readonly("factor_nonzeros", &Solver::FactorNonzeros)
        .def_property_readonly("is_factorized", &Solver::IsFactorized);
}
