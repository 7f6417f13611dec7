// Small streamable classes for tests, the fuzz target and the benchmark of the object stream:
// TTestItem (a word and a short string), TTestPair (two pointers, for nesting and
// back-references), and the two collection layouts over TTestItem ("TCollTTestItem" and
// "TIdxCollTTestItem", the latter with its 256-word table kept as plain words).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "stream/pstream.h"

namespace tarnel::test {

class TTestItem : public TPersistent {
  public:
    TTestItem() = default;
    TTestItem(uint16_t v, std::string t) : value(v), text(std::move(t)) {}
    std::string StreamableName() const override { return "TTestItem"; }
    void Write(TPStreamOut& os) const override {
        os.WriteWord(value);
        os.WriteShortString(text);
    }
    void Read(TPStreamIn& is) override {
        value = is.ReadWord();
        text = is.ReadShortString();
    }
    uint16_t value = 0;
    std::string text;
};

// Owns `first`; `second` may point at `first`, at an earlier object of the stream, or at a new
// object it then owns.
class TTestPair : public TPersistent {
  public:
    std::string StreamableName() const override { return "TTestPair"; }
    void Write(TPStreamOut& os) const override {
        os.WritePointer(first.get());
        os.WritePointer(second);
    }
    void Read(TPStreamIn& is) override {
        first = is.ReadOwned<TPersistent>();
        bool isNew = false;
        second = is.ReadPointer(&isNew);
        if (isNew) ownedSecond.reset(second);
    }
    std::unique_ptr<TPersistent> first;
    TPersistent* second = nullptr;
    std::unique_ptr<TPersistent> ownedSecond;
};

class TCollTTestItem : public TPersistent {
  public:
    std::string StreamableName() const override { return CollName("TTestItem"); }
    void Write(TPStreamOut& os) const override {
        WriteOwnedCollection(os, delta, lowerBound, items);
    }
    void Read(TPStreamIn& is) override {
        TCollHeader h = ReadOwnedCollection(is, items);
        delta = h.delta;
        lowerBound = h.lowerBound;
    }
    uint16_t delta = 10;
    uint16_t lowerBound = 0;
    std::vector<std::unique_ptr<TTestItem>> items;
};

class TIdxCollTTestItem : public TPersistent {
  public:
    std::string StreamableName() const override { return IdxCollName("TTestItem"); }
    void Write(TPStreamOut& os) const override {
        WriteIndexedItems(os, delta, lowerBound, items);
        for (uint16_t w : table)
            os.WriteWord(w);
    }
    void Read(TPStreamIn& is) override {
        TCollHeader h = ReadIndexedItems(is, items);
        delta = h.delta;
        lowerBound = h.lowerBound;
        for (auto& w : table)
            if (is.Good()) w = is.ReadWord();
    }
    uint16_t delta = 10;
    uint16_t lowerBound = 0;
    std::vector<std::unique_ptr<TTestItem>> items;
    std::array<uint16_t, 256> table{};
};

inline void RegisterTestStreamables() {
    TStreamRegistry::Register<TTestItem>("TTestItem");
    TStreamRegistry::Register<TTestPair>("TTestPair");
    TStreamRegistry::Register<TCollTTestItem>(CollName("TTestItem"));
    TStreamRegistry::Register<TIdxCollTTestItem>(IdxCollName("TTestItem"));
}

}  // namespace tarnel::test
