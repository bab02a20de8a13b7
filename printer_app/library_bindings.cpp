/*
 * Checks, from the ELF tables in memory, which definitions a loaded library's calls reach.
 * CallsNotBound finds the library with FindObject, has ReadDynamic gather its relocation, symbol
 * and string tables, and runs Inspect over both relocation tables for each expected function.
 * Nothing is written to the library; its slots are read as they stand at that moment. The tables
 * are used through raw pointers into the mapped object, so it must stay loaded during the check.
 */
#include "library_bindings.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstring>

namespace pelcor::app {

namespace {

// What the loaded object's dynamic section says about its relocations.
struct DynamicTables {
  // rela holds the general relocations and plt those of the call slots; each count is in entries,
  // not bytes.
  const ElfW(Rela)* rela = nullptr;
  std::size_t relaCount = 0;
  const ElfW(Rela)* plt = nullptr;
  std::size_t pltCount = 0;
  const ElfW(Sym)* symbols = nullptr;
  std::size_t symbolCount = 0;
  const char* strings = nullptr;
  std::size_t stringsSize = 0;
};

struct LoadedObject {
  // The only input; FindObject fills in the rest.
  std::string_view namePart;
  bool found = false;
  ElfW(Addr) base = 0;
  const ElfW(Dyn)* dynamic = nullptr;
  std::size_t dynamicCount = 0;
};

int FindObject(dl_phdr_info* info, std::size_t, void* data) {
  auto* object = static_cast<LoadedObject*>(data);
  // Returning 0 makes dl_iterate_phdr go on to the next object, and 1 ends the walk, so the first
  // match with a dynamic section wins.
  if (info->dlpi_name == nullptr || std::string_view(info->dlpi_name).find(object->namePart) == std::string_view::npos) {
    return 0;
  }
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_DYNAMIC) continue;
    object->found = true;
    object->base = info->dlpi_addr;
    object->dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + header.p_vaddr);
    // An upper bound: the entries in use end earlier, at DT_NULL.
    object->dynamicCount = header.p_memsz / sizeof(ElfW(Dyn));
    return 1;
  }
  return 0;
}

// glibc rewrites the dynamic section's addresses to loaded ones as it maps
// an object; a loader that does not leaves offsets from the base.
template <typename T>
const T* Loaded(ElfW(Addr) base, ElfW(Addr) value) {
  // With a base of 0x7f0000000000, the value 0x4000 is an offset and becomes 0x7f0000004000, while
  // 0x7f0000004000 is already an address and stays.
  return reinterpret_cast<const T*>(value < base ? base + value : value);
}

// The dynamic symbol table has no size of its own: its hash table gives it.
std::size_t SymbolCountFromHash(const std::uint32_t* hash) { return hash[1]; }

std::size_t SymbolCountFromGnuHash(const std::uint32_t* table) {
  const std::uint32_t bucketCount = table[0];
  const std::uint32_t firstHashed = table[1];
  const std::uint32_t bloomWords = table[2];
  // Four header words come first, then the bloom filter in address-sized words, then the buckets
  // and the chains in 32-bit words.
  const auto* buckets = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const ElfW(Addr)*>(table + 4) + bloomWords);
  const std::uint32_t* chains = buckets + bucketCount;
  std::uint32_t last = 0;
  // A bucket holds the index of its chain's first symbol, or 0 when empty. Symbols are sorted by
  // bucket, so the highest start belongs to the last chain.
  for (std::uint32_t i = 0; i < bucketCount; ++i) last = buckets[i] > last ? buckets[i] : last;
  // No symbol is hashed, so only those before the hashed range are known.
  if (last < firstHashed) return firstHashed;
  // The last chain ends at the entry whose lowest bit is set.
  while ((chains[last - firstHashed] & 1U) == 0) ++last;
  // With firstHashed 10 and buckets 10, 0 and 14, the walk starts at chains[4]; if the end bit is
  // first set in chains[5], last is 15 and the count 16.
  return std::size_t{last} + 1;
}

DynamicTables ReadDynamic(const LoadedObject& object) {
  DynamicTables tables;
  const std::uint32_t* hash = nullptr;
  const std::uint32_t* gnuHash = nullptr;
  std::size_t relaSize = 0;
  std::size_t pltSize = 0;
  bool pltIsRela = true;
  for (std::size_t i = 0; i < object.dynamicCount && object.dynamic[i].d_tag != DT_NULL; ++i) {
    const ElfW(Dyn)& entry = object.dynamic[i];
    switch (entry.d_tag) {
      case DT_RELA: tables.rela = Loaded<ElfW(Rela)>(object.base, entry.d_un.d_ptr); break;
      case DT_RELASZ: relaSize = entry.d_un.d_val; break;
      case DT_JMPREL: tables.plt = Loaded<ElfW(Rela)>(object.base, entry.d_un.d_ptr); break;
      case DT_PLTRELSZ: pltSize = entry.d_un.d_val; break;
      case DT_PLTREL: pltIsRela = entry.d_un.d_val == DT_RELA; break;
      case DT_SYMTAB: tables.symbols = Loaded<ElfW(Sym)>(object.base, entry.d_un.d_ptr); break;
      case DT_STRTAB: tables.strings = Loaded<char>(object.base, entry.d_un.d_ptr); break;
      case DT_STRSZ: tables.stringsSize = entry.d_un.d_val; break;
      case DT_HASH: hash = Loaded<std::uint32_t>(object.base, entry.d_un.d_ptr); break;
      case DT_GNU_HASH: gnuHash = Loaded<std::uint32_t>(object.base, entry.d_un.d_ptr); break;
      default: break;
    }
  }
  // Counted only after the loop, because the entries may come in any order and a size can precede
  // its table.
  tables.relaCount = tables.rela != nullptr ? relaSize / sizeof(ElfW(Rela)) : 0;
  // Call slots stored in the shorter Rel form would be misread as Rela, so they are not counted.
  tables.pltCount = tables.plt != nullptr && pltIsRela ? pltSize / sizeof(ElfW(Rela)) : 0;
  if (hash != nullptr) {
    tables.symbolCount = SymbolCountFromHash(hash);
  } else if (gnuHash != nullptr) {
    tables.symbolCount = SymbolCountFromGnuHash(gnuHash);
  }
  // A count of zero makes SymbolName return an empty name for every relocation, so the missing
  // tables are never read.
  if (tables.symbols == nullptr || tables.strings == nullptr) tables.symbolCount = 0;
  return tables;
}

// The name of the relocation's symbol, empty when it is out of the tables.
std::string_view SymbolName(const DynamicTables& tables, const ElfW(Rela)& relocation) {
  const std::size_t index = ELF64_R_SYM(relocation.r_info);
  // Index 0 is ELF's reserved entry for no symbol.
  if (index == 0 || index >= tables.symbolCount) return {};
  const std::size_t offset = tables.symbols[index].st_name;
  if (offset >= tables.stringsSize) return {};
  const char* name = tables.strings + offset;
  // The length is bounded by the rest of the string table, in case the name has no terminator
  // there.
  return {name, strnlen(name, tables.stringsSize - offset)};
}

// What the object's relocations naming `expected` say: empty when every
// one reaches the expected definition.
struct Findings {
  bool named = false;
  std::string why;
};

void Inspect(const LoadedObject& object, const DynamicTables& tables, const ElfW(Rela)* relocations, std::size_t count,
             const ExpectedBinding& expected, Findings& findings) {
  for (std::size_t i = 0; i < count; ++i) {
    const ElfW(Rela)& relocation = relocations[i];
    const auto type = ELF64_R_TYPE(relocation.r_info);
    // GLOB_DAT fills a slot with a symbol's address, as when code takes a function's address;
    // JUMP_SLOT serves calls through the PLT. Other types are passed over.
    if (type != R_X86_64_GLOB_DAT && type != R_X86_64_JUMP_SLOT) continue;
    if (SymbolName(tables, relocation) != expected.name) continue;
    findings.named = true;
    const auto slot = *reinterpret_cast<const ElfW(Addr)*>(object.base + relocation.r_offset);
    if (slot == reinterpret_cast<ElfW(Addr)>(expected.address)) continue;
    // A call slot not bound yet (lazy binding) still points at the object's
    // own stub; the dynamic linker binds it by name at the first call.
    Dl_info stub{};
    // Only call slots are bound lazily; a GLOB_DAT slot is filled at load time and gets no such
    // allowance. dladdr returns 0 for an address in no loaded object, and the slot then counts as
    // another definition.
    if (type == R_X86_64_JUMP_SLOT && dladdr(reinterpret_cast<const void*>(slot), &stub) != 0 &&
        reinterpret_cast<ElfW(Addr)>(stub.dli_fbase) == object.base) {
      continue;
    }
    if (findings.why.empty()) findings.why = "its slot holds another definition";
  }
}

}  // namespace

std::optional<std::vector<UnboundCall>> CallsNotBound(std::string_view libraryNamePart,
                                                      const std::vector<ExpectedBinding>& expected) {
  LoadedObject object{libraryNamePart};
  dl_iterate_phdr(FindObject, &object);
  if (!object.found) return std::nullopt;
  const DynamicTables tables = ReadDynamic(object);
  std::vector<UnboundCall> unbound;
  for (const ExpectedBinding& binding : expected) {
    // Shared by both passes, so a name found in either table counts, and a wrong slot in one is
    // not hidden by a right one in the other.
    Findings findings;
    Inspect(object, tables, tables.rela, tables.relaCount, binding, findings);
    Inspect(object, tables, tables.plt, tables.pltCount, binding, findings);
    if (!findings.named) {
      unbound.push_back({binding.name, "no GLOB_DAT or JUMP_SLOT relocation names it"});
    } else if (!findings.why.empty()) {
      unbound.push_back({binding.name, findings.why});
    }
  }
  // Empty when every expected function is bound; otherwise one entry for each that is not, in the
  // order of expected.
  return unbound;
}

}  // namespace pelcor::app
