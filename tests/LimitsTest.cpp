// Requests at and past the 32-bit limits of the interface: a size that does
// not fit a 32-bit count is refused with 2 before the manager is asked and
// before anything is written; a size that fits is asked of the manager (whose
// fault plan refuses it here, so that no test allocates gigabytes).

#include "AllocationGroup.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Inspector = ZevraSparseInspector;
using Handle = ZevraTypeEncapMemory;

// Whether the manager's fault plan is still waiting to refuse its next
// allocation: a tiny group of its own is refused then, and made otherwise.
bool RefusalStillPending(ZevraMemoryManager& manager)
{
    int* probe = nullptr;
    int id = 0;
    const bool refused = !AllocateGroup(manager, id, {{Handle(probe), 1}});
    if (!refused) {
        manager.Desallocation(id);
    }
    return refused;
}

// The diagonal matrix 4 I of order n (L = 2 I, exact), factored into s.
void FactorFourTimesIdentity(ZevraSparse& s, int n)
{
    std::vector<int> colptr(n + 1), rowind(n);
    std::vector<double> values(n, 4.0);
    for (int j = 0; j < n; ++j) {
        colptr[j + 1] = j + 1;
        rowind[j] = j + 1;
    }
    ASSERT_EQ(s.Factorize(n, n, colptr.data(), rowind.data(), values.data()), 0);
}

struct SolveCase {
    const char* what;
    int n;
    int rhsCount;
    bool fits;  // rhsCount x n fits a 32-bit count
};

TEST(Limits, MultiSolveBlockPastTheLimitIsRefusedAndOneAtTheLimitIsAsked)
{
    const SolveCase cases[] = {
        {"65536 x 65537 wraps to 65536", 65536, 65537, false},
        {"65536 x 32768 wraps to INT_MIN", 65536, 32768, false},
        {"46341 x 46341 wraps negative", 46341, 46341, false},
        {"65536 x 32767 = 2^31 - 2^16", 65536, 32767, true},
        {"46340 x 46340 = 2147395600", 46340, 46340, true},
    };
    for (const SolveCase& c : cases) {
        SCOPED_TRACE(c.what);
        ZevraSparse s;
        FactorFourTimesIdentity(s, c.n);
        std::vector<double> b(c.n, 3.0);
        // Every entry of the list is the same vector: the list costs
        // rhsCount pointers, the vectors nothing more.
        std::vector<char*> list(c.rhsCount, reinterpret_cast<char*>(b.data()));
        char** listPointer = list.data();
        ZevraMemoryManager& manager = *Inspector::Manager(s);
        manager.RefuseAllocation(1);
        EXPECT_EQ(s.MultiSolve(c.n, c.rhsCount, listPointer), 2);
        EXPECT_EQ(b, std::vector<double>(c.n, 3.0)) << "vector untouched";
        EXPECT_EQ(RefusalStillPending(manager), !c.fits) << "the manager was asked only for a size that fits";
        manager.RefuseAllocation(0);
        double* rhs = b.data();
        ASSERT_EQ(s.Solve(c.n, rhs), 0);
        EXPECT_EQ(b, std::vector<double>(c.n, 0.75));
    }
}

TEST(Limits, GroupSizesPastThirtyTwoBitsAreRefusedWithoutAskingTheManager)
{
    struct Case {
        const char* what;
        long long count;
        bool asked;
    };
    const Case cases[] = {
        {"INT_MAX + 1", INT_MAX + 1LL, false},
        {"2 (2^30) + 1, the graph of nnz - n = 2^30", 2 * (1LL << 30) + 1, false},
        {"the block of 65536 x 65537", 65536LL * 65537, false},
        {"-1", -1, false},
        {"INT_MAX, the graph of nnz - n = 2^30 - 1", INT_MAX, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZevraMemoryManager manager(100);
        manager.RefuseAllocation(1);
        double* array = nullptr;
        int id = 0;
        EXPECT_FALSE(AllocateGroup(manager, id, {{Handle(array), c.count}}));
        EXPECT_EQ(array, nullptr);
        EXPECT_EQ(RefusalStillPending(manager), !c.asked);
        EXPECT_EQ(manager.GroupCount(), 0);
    }
}

// An array of `count` ints that all hold `value`, in address space only: one
// small shared block of memory mapped again and again, so that gigabytes of
// input cost a few megabytes of memory. Empty when the system refuses.
class RepeatedIntArray {
public:
    // Every entry `value`, but the last `lastValue` (its block a private copy).
    RepeatedIntArray(long long count, int value) : RepeatedIntArray(count, value, value) {}
    RepeatedIntArray(long long count, int value, int lastValue)
    {
        const std::size_t blockBytes = 2u << 20;
        bytes_ = (static_cast<std::size_t>(count) * sizeof(int) + blockBytes - 1) / blockBytes * blockBytes;
        const int fd = memfd_create("zevra-limits", 0);
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(blockBytes)) != 0) {
            if (fd >= 0) close(fd);
            return;
        }
        void* block = mmap(nullptr, blockBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        void* region = mmap(nullptr, bytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        bool ok = block != MAP_FAILED && region != MAP_FAILED;
        if (ok) {
            int* ints = static_cast<int*>(block);
            for (std::size_t i = 0; i < blockBytes / sizeof(int); ++i) ints[i] = value;
            munmap(block, blockBytes);
            for (std::size_t offset = 0; ok && offset < bytes_; offset += blockBytes) {
                ok = mmap(static_cast<char*>(region) + offset, blockBytes, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) !=
                     MAP_FAILED;
            }
            if (ok && lastValue != value) {
                const std::size_t lastBlock = (static_cast<std::size_t>(count) - 1) * sizeof(int) / blockBytes * blockBytes;
                char* const at = static_cast<char*>(region) + lastBlock;
                ok = mmap(at, blockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) != MAP_FAILED;
                if (ok) static_cast<int*>(region)[count - 1] = lastValue;
            }
        }
        close(fd);
        if (ok) {
            data_ = static_cast<int*>(region);
        } else if (region != MAP_FAILED) {
            munmap(region, bytes_);
        }
    }
    ~RepeatedIntArray()
    {
        if (data_ != nullptr) munmap(data_, bytes_);
    }
    RepeatedIntArray(const RepeatedIntArray&) = delete;
    RepeatedIntArray& operator=(const RepeatedIntArray&) = delete;

    int* Data() const { return data_; }

private:
    int* data_ = nullptr;
    std::size_t bytes_ = 0;
};

// Address space that reads as zeros and is never written.
class ZeroDoubles {
public:
    explicit ZeroDoubles(long long count) : bytes_(static_cast<std::size_t>(count) * sizeof(double))
    {
        void* region = mmap(nullptr, bytes_, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        data_ = region == MAP_FAILED ? nullptr : static_cast<double*>(region);
    }
    ~ZeroDoubles()
    {
        if (data_ != nullptr) munmap(data_, bytes_);
    }
    ZeroDoubles(const ZeroDoubles&) = delete;
    ZeroDoubles& operator=(const ZeroDoubles&) = delete;

    double* Data() const { return data_; }

private:
    double* data_ = nullptr;
    std::size_t bytes_ = 0;
};

// The memory the system says it can still give (MemAvailable), in bytes; -1
// when it does not say.
long long AvailableMemoryBytes()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    long long kilobytes = 0;
    std::string unit;
    while (meminfo >> key >> kilobytes >> unit) {
        if (key == "MemAvailable:") {
            return kilobytes * 1024;
        }
    }
    return -1;
}

// The graph of the matrix holds 2 (nnz - n) + 1 entries. A matrix of order
// 2 whose 2^30 (or 2^30 - 1) off-diagonal entries all lie in row 1 of column 2
// passes the input check (each column's last entry is its diagonal) and
// reaches the graph group; its input is gigabytes of address space that
// reads as ones, so the check costs one pass over it and no memory. The
// process still shows every page it read as resident (4.2 GB, though they
// are the same 2 MiB again and again), which counts against it wherever
// memory is counted per process, as by the kernel's out-of-memory killer: the
// test runs only where that much is available (label large-memory).
TEST(Limits, FactorizeGraphPastTheLimitIsRefusedAndOneAtTheLimitIsAsked)
{
    const long long needed = 4608LL << 20;  // 4.5 GiB: 4 GiB of mapped input and the program
    const long long available = AvailableMemoryBytes();
    if (available >= 0 && available < needed) {
        GTEST_SKIP() << "needs 4.5 GiB of available memory (the input shows as resident); MemAvailable is "
                     << (available >> 20) << " MiB";
    }
    struct Case {
        const char* what;
        int nnz;
        bool fits;
    };
    const Case cases[] = {
        {"nnz - n = 2^30: 2^31 + 1 graph entries", (1 << 30) + 2, false},
        {"nnz - n = 2^30 - 1: INT_MAX graph entries", (1 << 30) + 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two columns: 1 holds its diagonal, 2 holds row 1 again and again and
        // its diagonal last (a diagonal listed twice would be refused first).
        const RepeatedIntArray rowind(c.nnz, 1, 2);
        const ZeroDoubles values(c.nnz);
        if (rowind.Data() == nullptr || values.Data() == nullptr) {
            GTEST_SKIP() << "the system refuses to map the input";
        }
        int colptr[3] = {0, 1, c.nnz};
        ZevraSparse s;
        ZevraMemoryManager& manager = *Inspector::Manager(s);
        manager.RefuseAllocation(2);  // the permutation group is made, the graph group is not
        EXPECT_EQ(s.Factorize(2, c.nnz, colptr, rowind.Data(), values.Data()), 2);
        EXPECT_EQ(colptr[0], 0);
        EXPECT_EQ(colptr[2], c.nnz);
        EXPECT_FALSE(s.IsFactorized());
        EXPECT_EQ(manager.GroupCount(), 1) << "only the permutation group";
        EXPECT_EQ(RefusalStillPending(manager), !c.fits) << "the manager was asked only for a size that fits";
    }
}

}  // namespace
