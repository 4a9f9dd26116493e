#pragma once
#include <array>
#include <cassert>

// Number of particle slots; slots are numbered 1..MaxSlots everywhere.
constexpr int MaxSlots = 60;

// Per-particle array indexed by slot number 1..60 (there is no slot 0).
template <typename T>
class SlotArray {
public:
    T& operator[](int slot) {
        assert(slot >= 1 && slot <= MaxSlots);
        return items[static_cast<std::size_t>(slot - 1)];
    }
    const T& operator[](int slot) const {
        assert(slot >= 1 && slot <= MaxSlots);
        return items[static_cast<std::size_t>(slot - 1)];
    }
    void fill(const T& value) { items.fill(value); }
    bool operator==(const SlotArray&) const = default;

private:
    std::array<T, MaxSlots> items{};
};
