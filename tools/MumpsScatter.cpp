#include "MumpsScatter.h"

#include <mpi.h>

#include <climits>
#include <cstring>
#include <new>

namespace {

// Rank 0 and each other rank, in turn: the section's header (or a stop),
// the rank's answer whether it can hold it, then its arrays.
enum Tag { SectionHead = 1, SectionAnswer, SectionStarts, SectionRows, SectionValues };

// A section as it travels: its header, column starts, rows and values.
struct Section {
    MatrixSectionHeader header{};
    std::vector<std::int32_t> starts;
    std::vector<std::int32_t> rows;
    std::vector<double> values;

    // Room for the arrays its header announces; false when memory runs out.
    bool MakeRoom()
    {
        try {
            starts.resize(static_cast<std::size_t>(header.columnCount) + 1);
            rows.resize(static_cast<std::size_t>(header.entries));
            values.resize(static_cast<std::size_t>(header.entries));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
};

WorkerProblem CheckHeader(const MumpsRequestHeader& h, int ranks)
{
    const bool sound = h.n >= 1 && h.n < INT_MAX && h.nonzeros >= 1 && h.nonzeros <= INT_MAX && h.rhsCount >= 1 &&
                       static_cast<long long>(h.n) * h.rhsCount <= INT_MAX && h.repeats >= 1 && h.refactors >= 0 &&
                       (h.givenOrdering == 0 || h.givenOrdering == 1);
    if (!sound) {
        return WorkerProblem::BadRequest;
    }
    return h.ranks == ranks ? WorkerProblem::None : WorkerProblem::RankCount;
}

// Reads the next section and checks it: its columns within the matrix, its
// starts rising from 0 to its entries, every row within 1..n and on or
// above the diagonal. `remaining`: the entries of the request not yet read.
WorkerProblem ReadSection(int fd, int n, std::int64_t& remaining, Section& s)
{
    MatrixSectionHeader& h = s.header;
    if (!ReadExactly(fd, &h, sizeof h)) {
        return WorkerProblem::BadRequest;
    }
    if (h.firstColumn < 0 || h.columnCount < 0 || h.firstColumn > n - h.columnCount || h.entries < 0 ||
        h.entries > remaining) {
        return WorkerProblem::BadRequest;
    }
    remaining -= h.entries;
    if (!s.MakeRoom()) {
        return WorkerProblem::OutOfMemory;
    }
    if (!ReadExactly(fd, s.starts.data(), s.starts.size() * sizeof(std::int32_t)) ||
        !ReadExactly(fd, s.rows.data(), s.rows.size() * sizeof(std::int32_t)) ||
        !ReadExactly(fd, s.values.data(), s.values.size() * sizeof(double))) {
        return WorkerProblem::BadRequest;
    }
    if (s.starts.front() != 0 || s.starts.back() != h.entries) {
        return WorkerProblem::BadRequest;
    }
    for (std::int32_t c = 0; c < h.columnCount; ++c) {
        const std::int32_t column = h.firstColumn + c + 1;  // 1-based
        if (s.starts[c + 1] < s.starts[c]) {
            return WorkerProblem::BadRequest;
        }
        for (std::int32_t p = s.starts[c]; p < s.starts[c + 1]; ++p) {
            if (s.rows[p] < 1 || s.rows[p] > column) {
                return WorkerProblem::BadRequest;
            }
        }
    }
    return WorkerProblem::None;
}

// The section as MUMPS takes it: a row and a column for every entry.
WorkerProblem TakeSection(Section& s, LocalEntries& entries)
{
    try {
        entries.columns.resize(s.rows.size());
    } catch (const std::bad_alloc&) {
        return WorkerProblem::OutOfMemory;
    }
    for (std::int32_t c = 0; c < s.header.columnCount; ++c) {
        for (std::int32_t p = s.starts[c]; p < s.starts[c + 1]; ++p) {
            entries.columns[p] = s.header.firstColumn + c + 1;
        }
    }
    entries.rows = std::move(s.rows);
    entries.values = std::move(s.values);
    return WorkerProblem::None;
}

// Rank 0 to `rank`: its section, or (null) the word to stop. Returns false
// when the rank cannot hold the section.
bool SendSection(const Section* s, int rank)
{
    std::int64_t head[3] = {-1, -1, -1};
    if (s != nullptr) {
        head[0] = s->header.firstColumn;
        head[1] = s->header.columnCount;
        head[2] = s->header.entries;
    }
    MPI_Send(head, 3, MPI_INT64_T, rank, SectionHead, MPI_COMM_WORLD);
    if (s == nullptr) {
        return true;
    }
    int canHold = 0;
    MPI_Recv(&canHold, 1, MPI_INT, rank, SectionAnswer, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    if (canHold == 0) {
        return false;
    }
    MPI_Send(s->starts.data(), static_cast<int>(s->starts.size()), MPI_INT32_T, rank, SectionStarts, MPI_COMM_WORLD);
    MPI_Send(s->rows.data(), static_cast<int>(s->rows.size()), MPI_INT32_T, rank, SectionRows, MPI_COMM_WORLD);
    MPI_Send(s->values.data(), static_cast<int>(s->values.size()), MPI_DOUBLE, rank, SectionValues, MPI_COMM_WORLD);
    return true;
}

// A rank other than 0: its section from rank 0, unless told to stop.
WorkerProblem ReceiveSection(LocalEntries& entries)
{
    std::int64_t head[3];
    MPI_Recv(head, 3, MPI_INT64_T, 0, SectionHead, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    if (head[1] < 0) {
        return WorkerProblem::None;  // rank 0 says why in the broadcast that follows
    }
    Section s;
    s.header.firstColumn = static_cast<std::int32_t>(head[0]);
    s.header.columnCount = static_cast<std::int32_t>(head[1]);
    s.header.entries = head[2];
    int canHold = s.MakeRoom() ? 1 : 0;
    MPI_Send(&canHold, 1, MPI_INT, 0, SectionAnswer, MPI_COMM_WORLD);
    if (canHold == 0) {
        return WorkerProblem::OutOfMemory;
    }
    MPI_Recv(s.starts.data(), static_cast<int>(s.starts.size()), MPI_INT32_T, 0, SectionStarts, MPI_COMM_WORLD,
             MPI_STATUS_IGNORE);
    MPI_Recv(s.rows.data(), static_cast<int>(s.rows.size()), MPI_INT32_T, 0, SectionRows, MPI_COMM_WORLD,
             MPI_STATUS_IGNORE);
    MPI_Recv(s.values.data(), static_cast<int>(s.values.size()), MPI_DOUBLE, 0, SectionValues, MPI_COMM_WORLD,
             MPI_STATUS_IGNORE);
    return TakeSection(s, entries);
}

// Rank 0, after the sections: the ordering, turned from new-to-old into the
// pivot position of every unknown, and the right-hand sides.
WorkerProblem ReadOrderingAndRightHandSides(int fd, WorkerRequest& request)
{
    const MumpsRequestHeader& h = request.header;
    try {
        if (h.givenOrdering == 1) {
            std::vector<std::int32_t> newToOld(static_cast<std::size_t>(h.n));
            if (!ReadExactly(fd, newToOld.data(), newToOld.size() * sizeof(std::int32_t))) {
                return WorkerProblem::BadRequest;
            }
            request.pivotPositions.assign(static_cast<std::size_t>(h.n), 0);
            for (std::int32_t position = 1; position <= h.n; ++position) {
                const std::int32_t unknown = newToOld[position - 1];
                if (unknown < 1 || unknown > h.n || request.pivotPositions[unknown - 1] != 0) {
                    return WorkerProblem::BadRequest;  // not a permutation
                }
                request.pivotPositions[unknown - 1] = position;
            }
        }
        request.rhs.resize(static_cast<std::size_t>(h.n) * h.rhsCount);
    } catch (const std::bad_alloc&) {
        return WorkerProblem::OutOfMemory;
    }
    return ReadExactly(fd, request.rhs.data(), request.rhs.size() * sizeof(double)) ? WorkerProblem::None
                                                                                   : WorkerProblem::BadRequest;
}

// Rank 0: reads every section, keeps its own and sends the others on.
WorkerProblem ScatterSections(int fd, WorkerRequest& request, int ranks, int& problemRank)
{
    std::int64_t remaining = request.header.nonzeros;
    WorkerProblem problem = WorkerProblem::None;
    problemRank = 0;
    for (int rank = 0; rank < ranks; ++rank) {
        Section s;
        if (problem == WorkerProblem::None) {
            problem = ReadSection(fd, request.header.n, remaining, s);
        }
        if (problem == WorkerProblem::None && rank == 0) {
            problem = TakeSection(s, request.entries);
        } else if (rank > 0 && !SendSection(problem == WorkerProblem::None ? &s : nullptr, rank)) {
            problem = WorkerProblem::OutOfMemory;
            problemRank = rank;
        }
    }
    if (problem == WorkerProblem::None && remaining != 0) {
        problem = WorkerProblem::BadRequest;
    }
    return problem;
}

}  // namespace

WorkerProblem ReceiveRequest(int inputFd, WorkerRequest& request, int& problemRank)
{
    int rank = 0;
    int ranks = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    // The header, with rank 0's verdict on it, goes to every rank.
    struct {
        MumpsRequestHeader header;
        std::int32_t problem;
    } shared{};
    if (rank == 0) {
        char magic[sizeof kRequestMagic];
        const bool read = ReadExactly(inputFd, magic, sizeof magic) &&
                          std::memcmp(magic, kRequestMagic, sizeof magic) == 0 &&
                          ReadExactly(inputFd, &shared.header, sizeof shared.header);
        const WorkerProblem verdict = read ? CheckHeader(shared.header, ranks) : WorkerProblem::BadRequest;
        shared.problem = static_cast<std::int32_t>(verdict);
    }
    MPI_Bcast(&shared, sizeof shared, MPI_BYTE, 0, MPI_COMM_WORLD);
    request.header = shared.header;
    problemRank = 0;
    if (static_cast<WorkerProblem>(shared.problem) != WorkerProblem::None) {
        return static_cast<WorkerProblem>(shared.problem);
    }

    WorkerProblem problem = WorkerProblem::None;
    if (rank == 0) {
        problem = ScatterSections(inputFd, request, ranks, problemRank);
        if (problem == WorkerProblem::None) {
            problem = ReadOrderingAndRightHandSides(inputFd, request);
        }
    } else {
        problem = ReceiveSection(request.entries);
    }
    // Rank 0 knows every problem but one: a rank short of memory for the
    // column list of its own section. The largest verdict wins, with the
    // rank it concerns.
    int verdict[2] = {static_cast<int>(problem), rank == 0 ? problemRank : rank};
    int worst[2] = {0, 0};
    MPI_Allreduce(verdict, worst, 1, MPI_2INT, MPI_MAXLOC, MPI_COMM_WORLD);
    problemRank = worst[0] == static_cast<int>(WorkerProblem::None) ? 0 : worst[1];
    return static_cast<WorkerProblem>(worst[0]);
}
