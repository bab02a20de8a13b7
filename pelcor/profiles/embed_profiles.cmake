# Writes OUTPUT, a C++ source holding the text of every profile file given
# in FILES (a list separated by '|'), for builtin_profiles.h. Run by the
# build whenever a profile file changes:
#   cmake -DOUTPUT=builtin_profiles.cpp -DFILES="a.profile|b.profile" -P embed_profiles.cmake
if(NOT OUTPUT OR NOT FILES)
  message(FATAL_ERROR "give -DOUTPUT=<source> -DFILES=<profile files>")
endif()
string(REPLACE "|" ";" profile_files "${FILES}")
list(SORT profile_files)
set(delimiter "pelcor_profile")
set(entries "")
foreach(path IN LISTS profile_files)
  get_filename_component(file_name "${path}" NAME)
  file(READ "${path}" text)
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${path} holds the text that ends the embedded string")
  endif()
  string(APPEND entries "    {\"${file_name}\", R\"${delimiter}(${text})${delimiter}\"},\n")
endforeach()
# Appended piece by piece: a ';' in a profile's text must not split a list.
set(source "// Generated from pelcor/profiles/models by embed_profiles.cmake: do not edit.\n")
string(APPEND source "#include \"profiles/builtin_profiles.h\"\n\nnamespace pelcor {\n\n")
string(APPEND source "std::span<const BuiltinProfileFile> BuiltinProfileFiles() {\n")
string(APPEND source "  static constexpr BuiltinProfileFile kFiles[] = {\n")
string(APPEND source "${entries}")
string(APPEND source "  };\n  return kFiles;\n}\n\n}  // namespace pelcor\n")
# Rewritten only when it changes, so that nothing recompiles for nothing.
file(WRITE "${OUTPUT}.new" "${source}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
