# What keeps a build short without changing what it builds: a compiler cache
# and a fast linker when the machine has them (scripts/install-deps.sh
# installs both), and unity batches where QV_UNITY asks for them.

# ccache keeps its cache outside the tree (~/.cache/ccache), so a fresh clone
# in another folder finds what an earlier one compiled: the Makefile exports
# CCACHE_BASEDIR and CCACHE_NOHASHDIR for that. An empty cache costs nothing.
find_program(QV_CCACHE ccache)
if(QV_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${QV_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QV_CCACHE})
endif()

# mold links the large test programs several times faster than ld.bfd.
find_program(QV_MOLD mold)
if(QV_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# Unity batches: every target's sources compiled a few files at a time. A file
# whose internal names would clash with a neighbour's opts out with
# set_source_files_properties(... SKIP_UNITY_BUILD_INCLUSION ON).
if(QV_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
endif()
