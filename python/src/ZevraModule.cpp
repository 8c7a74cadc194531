// The native half of the Python module zevra: one ZevraSparse per Solver,
// the library linked in statically (the module needs no other file),
// its calls made with the GIL released, each returning the library's result
// code, which the Python half turns into an exception in one place. The
// arrays come from the Python half already in the library's format; here
// they are only checked for type, layout and size, so that no call reads or
// writes outside them.

#include "ZevraSparse.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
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

// A matrix in the library's format, its sizes read from the arrays; values
// is null for a pattern alone.
struct UpperTriangle {
    int n;
    int nnz;
    int* colptr;
    int* rowind;
    double* values;
};

UpperTriangle PatternArrays(py::array& colptr, py::array& rowind)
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
    a.values = nullptr;
    return a;
}

UpperTriangle MatrixArrays(py::array& colptr, py::array& rowind, py::array& values)
{
    UpperTriangle a = PatternArrays(colptr, rowind);
    a.values = VectorData<double>(values, a.nnz, "values");
    return a;
}

class Solver {
public:
    Solver() = default;
    // A copy by the library's own copy semantics: it shares the factorization
    // until one of the two factors anew, which never changes what the other
    // solves with.
    Solver(Solver& other)
    {
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> lock(other.busy);
        solver = other.solver;
    }

    int Factorize(py::array colptr, py::array rowind, py::array values)
    {
        const UpperTriangle a = MatrixArrays(colptr, rowind, values);
        return Released([&] { return solver.Factorize(a.n, a.nnz, a.colptr, a.rowind, a.values); });
    }

    // ordering: None (multiple minimum degree) or n int32, 1-based, new to old.
    int Analyze(py::array colptr, py::array rowind, py::object ordering)
    {
        const UpperTriangle a = PatternArrays(colptr, rowind);
        py::array given;
        const int* newToOld = nullptr;
        if (!ordering.is_none()) {
            given = ordering.cast<py::array>();
            newToOld = VectorData<int>(given, a.n, "ordering");
        }
        return Released([&] { return solver.Analyze(a.n, a.nnz, a.colptr, a.rowind, newToOld); });
    }

    int Refactorize(py::array colptr, py::array rowind, py::array values)
    {
        const UpperTriangle a = MatrixArrays(colptr, rowind, values);
        return Released([&] { return solver.Refactorize(a.n, a.nnz, a.colptr, a.rowind, a.values); });
    }

    int RefactorizeShifted(py::array colptr, py::array rowind, py::array values, double shift)
    {
        const UpperTriangle a = MatrixArrays(colptr, rowind, values);
        return Released(
            [&] { return solver.RefactorizeShifted(a.n, a.nnz, a.colptr, a.rowind, a.values, shift); });
    }

    // (result, the saved factorization as bytes: empty unless result is 0),
    // written straight into the bytes object.
    std::pair<int, py::bytes> Serialize()
    {
        const long long size = Released([&] { return solver.SerializedSize(); });
        if (size <= 0) {
            return {ZevraSparse::InvalidArguments, py::bytes()};
        }
        py::bytes bytes = py::reinterpret_steal<py::bytes>(PyBytes_FromStringAndSize(nullptr, size));
        if (!bytes) {
            throw py::error_already_set();
        }
        char* const data = PyBytes_AS_STRING(bytes.ptr());
        const int result = Released([&] { return solver.Serialize(data, size); });
        return {result, result == ZevraSparse::Success ? bytes : py::bytes()};
    }

    // Takes back a saved factorization from any object with the buffer
    // protocol (bytes, bytearray, memoryview, a numpy array of bytes).
    int Deserialize(const py::buffer& saved)
    {
        const py::buffer_info info = saved.request();
        if (info.ndim != 1 || info.itemsize != 1 || info.strides[0] != 1) {
            throw py::type_error("expected a contiguous buffer of bytes");
        }
        const char* const data = static_cast<const char*>(info.ptr);
        const long long size = static_cast<long long>(info.size);
        return Released([&] { return solver.Deserialize(data, size); });
    }

    // Solves in place for the columns of x: a vector of n doubles, or an
    // n x k array by columns (Fortran order). One column goes through Solve,
    // more through MultiSolve, in blocks that keep k n within one call's limit.
    int Solve(py::array x) { return SolveSystem(ZevraSparse::SystemA, x); }

    // Solves one of the library's systems (ZevraSparse::SystemA ...) in place
    // for the columns of x, laid out as for Solve.
    int SolveSystem(int system, py::array x)
    {
        double* const first = ColumnsOf(x);
        const py::ssize_t rows = x.shape(0);
        const py::ssize_t columns = x.ndim() == 1 ? 1 : x.shape(1);
        return Released([&] {
            return rows == solver.Order() ? SystemColumns(system, first, columns) : ZevraSparse::InvalidArguments;
        });
    }

    // y = L x or L^T x in place for the columns of x, laid out as for Solve.
    int MultiplyFactor(int system, py::array x)
    {
        double* const first = ColumnsOf(x);
        const py::ssize_t rows = x.shape(0);
        const py::ssize_t columns = x.ndim() == 1 ? 1 : x.shape(1);
        return Released([&] {
            const int n = solver.Order();
            if (rows != n) {
                return ZevraSparse::InvalidArguments;
            }
            for (py::ssize_t j = 0; j < columns; ++j) {
                double* column = first + j * n;
                const int result = solver.MultiplyFactor(system, n, column);
                if (result != ZevraSparse::Success) {
                    return result;
                }
            }
            return ZevraSparse::Success;
        });
    }

    // (result, colptr, rowind, values) of L: 0-based column pointers and
    // 1-based rows, as GetFactor gives them.
    std::tuple<int, py::array, py::array, py::array> Factor()
    {
        const int n = Order();
        const py::ssize_t entries = static_cast<py::ssize_t>(FactorNonzeros()) + n;
        py::array_t<int> colptr(n + 1), rowind(entries);
        py::array_t<double> values(entries);
        int* const pointers = colptr.mutable_data();
        int* const rows = rowind.mutable_data();
        double* const entryValues = values.mutable_data();
        const int result = Released([&] { return solver.GetFactor(pointers, rows, entryValues); });
        return std::make_tuple(result, colptr, rowind, values);
    }

    // (result, diag(A^-1))
    std::pair<int, py::array> InverseDiagonal()
    {
        py::array_t<double> diagonal(Order());
        double* const entries = diagonal.mutable_data();
        const int result =
            Released([&] { return solver.InverseDiagonal(static_cast<int>(diagonal.size()), entries); });
        return {result, diagonal};
    }

    // (result, the entries of A^-1 on a pattern in the library's format)
    std::pair<int, py::array> SelectedInverse(py::array colptr, py::array rowind)
    {
        const UpperTriangle pattern = PatternArrays(colptr, rowind);
        py::array_t<double> values(pattern.nnz);
        double* const entries = values.mutable_data();
        const int result = Released([&] {
            return solver.SelectedInverse(pattern.n, pattern.nnz, pattern.colptr, pattern.rowind, entries);
        });
        return {result, values};
    }

    // (result, log det A)
    std::pair<int, double> LogDeterminant()
    {
        double value = 0.0;
        const int result = Released([&] { return solver.LogDeterminant(value); });
        return {result, value};
    }

    // (result, the analysed ordering: n int32, 1-based, new to old)
    std::pair<int, py::array> Ordering()
    {
        py::array_t<int> ordering(Order());
        int* const entries = ordering.mutable_data();
        const int result = Released([&] { return solver.GetOrdering(static_cast<int>(ordering.size()), entries); });
        return {result, ordering};
    }

    int Order() { return Released([&] { return solver.Order(); }); }
    int FactorNonzeros() { return Released([&] { return solver.FactorNonzeros(); }); }
    double FactorOperations() { return Released([&] { return solver.FactorOperations(); }); }
    int FailedColumn() { return Released([&] { return solver.FailedColumn(); }); }
    bool IsFactorized() { return Released([&] { return solver.IsFactorized(); }); }
    bool IsAnalyzed() { return Released([&] { return solver.IsAnalyzed(); }); }

private:
    // The data of x when it is a writable float64 vector or Fortran-ordered
    // 2-D array, its columns one after another; a TypeError otherwise.
    static double* ColumnsOf(py::array& x)
    {
        if (!py::isinstance<py::array_t<double>>(x) || (x.ndim() != 1 && x.ndim() != 2) || !x.writeable() ||
            !(x.flags() & py::array::f_style)) {
            throw py::type_error("x: expected a writable float64 vector or Fortran-ordered 2-D array");
        }
        return static_cast<double*>(x.mutable_data());
    }

    // Runs call() without the GIL, one call at a time on this object: the
    // object is never used from two threads at once, whatever Python does.
    template <class Call>
    auto Released(Call call) -> decltype(call())
    {
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> lock(busy);
        return call();
    }

    // SolveSystem for one column, MultiSolveSystem for more, in blocks that
    // keep k n within one call's limit (SystemA: Solve and MultiSolve).
    int SystemColumns(int system, double* first, py::ssize_t columns)
    {
        const int n = solver.Order();
        if (columns == 1) {
            double* rhs = first;
            return solver.SolveSystem(system, n, rhs);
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
            const int result = solver.MultiSolveSystem(system, n, static_cast<int>(count), rhsList);
            if (result != ZevraSparse::Success) {
                return result;
            }
        }
        return ZevraSparse::Success;
    }

    ZevraSparse solver;
    std::mutex busy;
};

// (result, a nested dissection ordering of the pattern: n int32, 1-based,
// new to old), computed without the GIL.
std::pair<int, py::array> NestedDissection(py::array colptr, py::array rowind)
{
    const UpperTriangle a = PatternArrays(colptr, rowind);
    py::array_t<int> ordering(a.n);
    int* const entries = ordering.mutable_data();
    int result = 0;
    {
        py::gil_scoped_release release;
        result = ZevraSparse::NestedDissection(a.n, a.nnz, a.colptr, a.rowind, entries);
    }
    return {result, ordering};
}

}  // namespace

PYBIND11_MODULE(_zevra, m)
{
    m.doc() = "The native part of zevra: ZevraSparse with the GIL released. Use zevra, not this module.";
    m.attr("LIBRARY_VERSION") = ZevraSparse::Version();
    m.attr("SUCCESS") = ZevraSparse::Success;
    m.attr("NOT_POSITIVE_DEFINITE") = ZevraSparse::NotPositiveDefinite;
    m.attr("OUT_OF_MEMORY") = ZevraSparse::OutOfMemory;
    m.attr("INVALID_ARGUMENTS") = ZevraSparse::InvalidArguments;
    m.attr("INTERNAL_FAILURE") = ZevraSparse::InternalFailure;
    m.attr("NO_MANAGER") = ZevraSparse::NoManager;
    m.attr("SYSTEMS") = py::dict(py::arg("A") = ZevraSparse::SystemA, py::arg("L") = ZevraSparse::SystemL,
                                 py::arg("Lt") = ZevraSparse::SystemLt, py::arg("D") = ZevraSparse::SystemD,
                                 py::arg("LD") = ZevraSparse::SystemLD, py::arg("DLt") = ZevraSparse::SystemDLt,
                                 py::arg("P") = ZevraSparse::SystemP, py::arg("Pt") = ZevraSparse::SystemPt);

    m.def("nested_dissection", &NestedDissection, py::arg("colptr").noconvert(), py::arg("rowind").noconvert());
    m.def("nested_dissection_may_pay", &ZevraSparse::NestedDissectionMayPay, py::arg("stored_entries"),
          py::arg("factor_entries"), py::arg("operations"));

    py::class_<Solver>(m, "Solver")
        .def(py::init<>())
        .def("copy", [](Solver& self) { return new Solver(self); })
        .def("factorize", &Solver::Factorize, py::arg("colptr").noconvert(), py::arg("rowind").noconvert(),
             py::arg("values").noconvert())
        .def("analyze", &Solver::Analyze, py::arg("colptr").noconvert(), py::arg("rowind").noconvert(),
             py::arg("ordering"))
        .def("refactorize", &Solver::Refactorize, py::arg("colptr").noconvert(), py::arg("rowind").noconvert(),
             py::arg("values").noconvert())
        .def("refactorize_shifted", &Solver::RefactorizeShifted, py::arg("colptr").noconvert(),
             py::arg("rowind").noconvert(), py::arg("values").noconvert(), py::arg("shift"))
        .def("serialize", &Solver::Serialize)
        .def("deserialize", &Solver::Deserialize, py::arg("saved"))
        .def("solve", &Solver::Solve, py::arg("x").noconvert())
        .def("solve_system", &Solver::SolveSystem, py::arg("system"), py::arg("x").noconvert())
        .def("multiply_factor", &Solver::MultiplyFactor, py::arg("system"), py::arg("x").noconvert())
        .def("factor", &Solver::Factor)
        .def("inverse_diagonal", &Solver::InverseDiagonal)
        .def("selected_inverse", &Solver::SelectedInverse, py::arg("colptr").noconvert(), py::arg("rowind").noconvert())
        .def("log_determinant", &Solver::LogDeterminant)
        .def("ordering", &Solver::Ordering)
        .def("failed_column", &Solver::FailedColumn)
        .def_property_readonly("order", &Solver::Order)
        .def_property_readonly("factor_nonzeros", &Solver::FactorNonzeros)
        .def_property_readonly("factor_operations", &Solver::FactorOperations)
        .def_property_readonly("is_factorized", &Solver::IsFactorized)
        .def_property_readonly("is_analyzed", &Solver::IsAnalyzed);
}
