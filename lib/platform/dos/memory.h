// The DOS heap: a fixed budget that every buffer of the system is taken
// from, so that "the largest free block" is the same on every machine.
#pragma once
#include <cstdint>

namespace platform {

inline constexpr uint32_t kDefaultMemoryBudget = 655360;

// The size of the largest block that can be allocated now.
uint32_t MaxAvail();
// Takes size bytes from the budget; more than MaxAvail() is a heap overflow
// (run-time error 203). The block is zero-filled.
void* MemAlloc(uint32_t size);
// Gives a block back; size must be the size it was taken with.
void MemFree(void* block, uint32_t size);

// Tests set another budget in-process; blocks already taken stay counted.
void SetMemoryBudget(uint32_t bytes);
uint32_t MemoryBudget();

// Host memory for staging transfers, outside the DOS heap: how bytes cross
// to the host is no part of the designed buffers, so it takes nothing from
// the budget. Page-aligned; nullptr when the host has none to give (the
// caller then goes without staging).
inline constexpr uint32_t kPageSize = 4096;
void* StageAlloc(uint32_t size);
void StageFree(void* block);

}  // namespace platform
