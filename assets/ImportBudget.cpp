/*
 * Limits what a thread may allocate through the operator new forms replaced below while an
 * ImportBudget lives on it. Construction makes a budget current and destruction restores the one
 * before, so budgets must end in the reverse order of their creation, on the thread that created
 * them. The limits grow with the file bytes announced through AllowForFile, and the first refused
 * request is kept for Refusal to describe.
 */
#include "assets/ImportBudget.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {
thread_local ImportBudget* currentBudget = nullptr;

// Computes base + perByte * bytes, capped at UINT64_MAX; the division tests for overflow before it
// can happen and needs a non-zero perByte.
uint64_t Saturating(uint64_t base, uint64_t perByte, uint64_t bytes)
{
    return bytes > (UINT64_MAX - base) / perByte ? UINT64_MAX : base + perByte * bytes;
}

// operator new as the library has it (malloc, the new-handler, bad_alloc), after the budget.
void* Allocate(std::size_t size)
{
    // Only the innermost budget is charged, and a thread without one allocates unlimited.
    if (ImportBudget* budget = currentBudget; budget && !budget->Charge(size))
        throw std::bad_alloc();
    for (;;) {
        // malloc may return null for size 0, so one byte is requested and null means failure.
        if (void* block = std::malloc(size ? size : 1))
            return block;
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        // The handler may free memory, throw or install another handler; after a normal return the
        // allocation is tried again.
        handler();
    }
}
} // namespace

ImportBudget::ImportBudget()
    : previous(currentBudget)
{
    currentBudget = this;
}

ImportBudget::~ImportBudget()
{
    currentBudget = previous;
}

ImportBudget* ImportBudget::Current()
{
    return currentBudget;
}

void ImportBudget::AllowForFile(uint64_t bytes)
{
    fileBytes = bytes > UINT64_MAX - fileBytes ? UINT64_MAX : fileBytes + bytes;
}

uint64_t ImportBudget::LargestAllocation() const
{
    return Saturating(BaseLargestAllocation, LargestAllocationPerFileByte, fileBytes);
}

uint64_t ImportBudget::Total() const
{
    return Saturating(BaseTotal, TotalPerFileByte, fileBytes);
}

bool ImportBudget::Charge(size_t bytes)
{
    const bool tooLarge = bytes > LargestAllocation();
    // Comparing with the remainder avoids overflow in a sum: with a total of 1000 and 900
    // allocated, 100 bytes pass and 101 are refused.
    const bool pastTotal = !tooLarge && bytes > Total() - std::min(allocated, Total());
    if (tooLarge || pastTotal) {
        // Zero can mean "nothing refused yet" because a request for 0 bytes passes both tests.
        if (refusedSize == 0) {
            refusedSize = bytes;
            refusedForTotal = pastTotal;
        }
        return false;
    }
    // Deallocation does not lower this, so the total limits all bytes ever granted, not those in
    // use.
    allocated += bytes;
    return true;
}

std::string ImportBudget::Refusal() const
{
    if (refusedSize == 0)
        return {};
    const std::string files = std::to_string(fileBytes) + " bytes of files";
    if (refusedForTotal)
        return "reading it allocates more than the " + std::to_string(Total()) + " bytes allowed for " + files;
    return "it asks for " + std::to_string(refusedSize) + " bytes at once, more than the " +
           std::to_string(LargestAllocation()) + " allowed for " + files;
}

// The program's allocation functions: the library's, with the budget in front. Deallocation is
// replaced as well, so that every block operator new returns goes back to free.
void* operator new(std::size_t size)
{
    return Allocate(size);
}

void* operator new[](std::size_t size)
{
    return Allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // A budget refusal reaches nothrow callers as null, just like exhausted memory.
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
