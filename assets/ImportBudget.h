#pragma once
// A bound on what reading one model may allocate. Model formats declare their counts up front and
// Assimp's readers allocate for them before reading the data, so a file of a few bytes declaring
// billions of vertices would take all the memory before it was found wanting. While a budget lives
// on a thread, every allocation through operator new on that thread is charged to it: an
// allocation larger than the largest it allows, or one that takes the total past its limit, throws
// std::bad_alloc, which ends the read as a failure. Both bounds grow with the bytes of the files
// the read opens (AllowForFile), so large models still read.

#include <cstddef>
#include <cstdint>
#include <string>

class ImportBudget {
public:
    // What a read of no file at all may allocate: one block, and all blocks together (freed ones
    // included). A few kilobytes of a subdivision surface legitimately become blocks of over
    // 100 MB; the total is a backstop against a file declaring many large blocks.
    static constexpr uint64_t BaseLargestAllocation = 256ull << 20;
    static constexpr uint64_t BaseTotal = 4ull << 30;
    // What each byte of the files read adds to those bounds.
    static constexpr uint64_t LargestAllocationPerFileByte = 16;
    static constexpr uint64_t TotalPerFileByte = 64;

    // Becomes the calling thread's budget until destroyed (budgets nest).
    ImportBudget();
    ~ImportBudget();
    ImportBudget(const ImportBudget&) = delete;
    ImportBudget& operator=(const ImportBudget&) = delete;

    // The calling thread's budget, or null.
    static ImportBudget* Current();

    // The read opened a file of `bytes`.
    void AllowForFile(uint64_t bytes);
    // Charges an allocation; false, and nothing charged, when it does not fit. Allocates nothing.
    bool Charge(size_t bytes);

    // Why an allocation was refused ("asked for N bytes at once, more than the M ..."), empty
    // when none was.
    std::string Refusal() const;

private:
    uint64_t LargestAllocation() const;
    uint64_t Total() const;

    ImportBudget* previous;
    uint64_t fileBytes = 0;
    uint64_t allocated = 0;
    uint64_t refusedSize = 0; // the first allocation refused
    bool refusedForTotal = false;
};
