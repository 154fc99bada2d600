#pragma once
// The name index of the file chain: one entry per file of the chain, sorted
// by the name a lookup compares (the name as stored, or without its "-" and
// "_") and then by the file's position in the chain. A lookup finds the
// files of a name with std::equal_range and takes, in the direction of its
// walk, the first one between its start and the place where the walk along
// the links would have stopped.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/kobformat.h"

namespace nameindex {

// 20 bytes a file; the key is filled with bytes 0, which no name holds.
struct ENTRY {
    char key[KOBFILES_NAME_CAP];
    std::int32_t pos; // place in the chain, from the first record on
    std::int32_t rec; // record number in FILES
};

struct INDEX {
    // Made: the chain's PREV links mirror its NEXT links, so that a walk
    // over the chain in either direction meets what the index holds, and no
    // name holds a byte 0. Otherwise the lookups keep to the links.
    bool usable = false;
    bool sorted = false;   // the names stand in byte order along the chain
    bool dashless = false; // the keys are the names without "-" and "_"
    bool monotone = false; // the first characters never fall along the chain
    std::unique_ptr<ENTRY[]> entries;
    std::size_t size = 0;
    // The records a lookup can start at (KOBFILESANFANG and the letter
    // entries) and their places in the chain, or -1 off the chain.
    std::int32_t starts[KOBSYS_ABC_LENGTH] = {};
    std::int64_t start_place[KOBSYS_ABC_LENGTH] = {};
    // Where the walk along the links stops: on a monotone chain the first
    // place whose name begins with a code of at least c (c from 0 to 256);
    // on another one the first code of each place.
    std::int64_t firstpos[257] = {};
    std::unique_ptr<unsigned char[]> codes;
};

// Makes the index of the open FILES chain, with threads beside this one
// (none: one walk along the links in memory). Left unusable on a damaged
// chain and short of memory.
void MAKE(INDEX& index, bool dashless, int threads);

// The place of a lookup's start record, or -1.
std::int64_t PLACE(const INDEX& index, std::int32_t rec);

// One lookup: the key in the index's form, whether only its stem (up to the
// first ".") must match, the start place, the direction, and the first code
// of the looked-up name, past which the walk stops.
struct QUERY {
    std::string_view key;
    bool stem = false;
    std::int64_t place = 0;
    bool forward = true;
    unsigned first = 0;
};

// The files whose key matches, in the order the walk meets them, offered to
// accept(rec, context) until it takes one: true then.
bool FIND(const INDEX& index, const QUERY& query, bool (*accept)(std::int32_t, const void*),
          const void* context);

// The entries in chain order, each with its record's name: for tests.
std::vector<std::pair<std::string, std::int32_t>> CHAINORDER(const INDEX& index);

} // namespace nameindex
