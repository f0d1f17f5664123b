# Folders as layers. Every folder of the source tree is one library (or program) that links
# exactly the folders below it, and a folder's headers are seen as "folder/x.h" only by the
# targets that link it: each folder has an include root of its own,
# ${CMAKE_BINARY_DIR}/include/<folder>, holding nothing but a link <folder> to the folder. No
# target has the source root as an include directory.
#
# The folders and their links are written to ${CMAKE_BINARY_DIR}/layers.txt at the end of the
# configuration (qm_write_layer_graph), and scripts/check-layers checks every #include of the
# tree against it: an include of a folder that is not linked, or links that go in a circle,
# fail the check.

set(QM_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include)

# qm_include_root(target folder): the folder's headers, as "folder/x.h", for target and (for a
# library) for whatever links it.
function(qm_include_root target folder)
  set(root ${QM_INCLUDE_ROOTS}/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  elseif(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# qm_folder(target folder): target is built from folder (a folder may have a library and a
# program); its include root is added and the pair is recorded for the layer graph.
function(qm_folder target folder)
  qm_include_root(${target} ${folder})
  set_property(GLOBAL APPEND PROPERTY QM_FOLDER_TARGETS "${target}=${folder}")
endfunction()

# qm_temporary_include(target header): one header of a folder the target does not link, for
# an include that is still to be moved. Only that header is seen (through a root of its own),
# and the graph lists it as an allowed exception, so that the list stays short and visible.
function(qm_temporary_include target header)
  get_filename_component(dir ${header} DIRECTORY)
  set(root ${QM_INCLUDE_ROOTS}/exception-${target})
  file(MAKE_DIRECTORY ${root}/${dir})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${root}/${header} SYMBOLIC)
  target_include_directories(${target} PRIVATE ${root})
  set_property(GLOBAL APPEND PROPERTY QM_LAYER_EXCEPTIONS "${target}=${header}")
endfunction()

# The folders among a list of link items (other libraries and generator expressions dropped).
function(qm_linked_folders out items owners)
  set(folders)
  foreach(item IN LISTS items)
    foreach(pair IN LISTS owners)
      string(REPLACE "=" ";" pair "${pair}")
      list(GET pair 0 t)
      list(GET pair 1 f)
      if(item STREQUAL t)
        list(APPEND folders ${f})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# qm_write_layer_graph(file): one line per folder target and kind of link:
#   <folder> links <folders it links>
#   <folder> public <folders it passes on to whatever links it>
#   <folder> allow <header>          (a temporary exception)
function(qm_write_layer_graph file)
  get_property(owners GLOBAL PROPERTY QM_FOLDER_TARGETS)
  set(text "# Written by CMake (cmake/Layers.cmake): the folders and the folders each one links.\n")
  foreach(pair IN LISTS owners)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 target)
    list(GET pair 1 folder)
    get_target_property(type ${target} TYPE)
    get_target_property(public ${target} INTERFACE_LINK_LIBRARIES)
    if(NOT public)
      set(public)
    endif()
    if(type STREQUAL "INTERFACE_LIBRARY")
      set(links ${public})
    else()
      get_target_property(links ${target} LINK_LIBRARIES)
      if(NOT links)
        set(links)
      endif()
    endif()
    qm_linked_folders(link_folders "${links}" "${owners}")
    qm_linked_folders(public_folders "${public}" "${owners}")
    list(JOIN link_folders " " link_folders)
    list(JOIN public_folders " " public_folders)
    string(APPEND text "${folder} links ${link_folders}\n${folder} public ${public_folders}\n")
  endforeach()
  get_property(exceptions GLOBAL PROPERTY QM_LAYER_EXCEPTIONS)
  foreach(pair IN LISTS exceptions)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 target)
    list(GET pair 1 header)
    foreach(owner IN LISTS owners)
      if(owner MATCHES "^${target}=(.*)$")
        string(APPEND text "${CMAKE_MATCH_1} allow ${header}\n")
      endif()
    endforeach()
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
endfunction()

# qm_refuse_source_root(dir): stops the configuration when a target in dir or below it has the
# source root as an include directory, through which every folder would see every other.
function(qm_refuse_source_root dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(dirs ${target} ${property})
      if(dirs AND "${PROJECT_SOURCE_DIR}" IN_LIST dirs)
        message(FATAL_ERROR "${target} has the source root as an include directory; link the "
                            "folders it includes instead (cmake/Layers.cmake)")
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    qm_refuse_source_root(${subdir})
  endforeach()
endfunction()
