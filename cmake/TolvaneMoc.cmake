# AUTOMOC's moc with this tree's include folders only (cmake/moc-own-
# includes.sh.in says why): every target with AUTOMOC, set once every folder
# is added. The same moc files come out in about a twentieth of the time
# (compared over every target of the sanitizer, program and fuzz builds: all
# alike but for one line in 47, an #include <QtGui/qtextcursor.h> that Qt's
# text widgets ask for their own meta-objects, which the files of classes
# deriving from them copied; the objects compiled from those files are byte
# for byte the same). -DTOLVANE_MOC_ALL_INCLUDES=ON runs moc as CMake does.
option(TOLVANE_MOC_ALL_INCLUDES "Let moc read every header of the include path (CMake's default)" OFF)
if(TOLVANE_MOC_ALL_INCLUDES)
  return()
endif()
set(TOLVANE_QT_MOC "")
foreach(_prop IMPORTED_LOCATION_RELEASE IMPORTED_LOCATION_NONE IMPORTED_LOCATION)
  get_target_property(_moc Qt6::moc ${_prop})
  if(_moc AND NOT TOLVANE_QT_MOC)
    set(TOLVANE_QT_MOC ${_moc})
  endif()
endforeach()
# The macros of Qt's own headers a header here may test around what moc
# reads: the system and processor macros, the features (QT_CONFIG) and the
# version. Those headers include nothing themselves; QT_VERSION and
# QT_VERSION_CHECK are defined in qglobal.h among much else, so they are
# written here as qglobal.h has them.
get_target_property(_qt_core_includes Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
find_file(_qt_system_detection qsystemdetection.h PATHS ${_qt_core_includes}
  PATH_SUFFIXES QtCore NO_DEFAULT_PATH NO_CACHE)
if(NOT TOLVANE_QT_MOC OR NOT _qt_system_detection)
  message(STATUS "moc reads every header of the include path (Qt's moc or qsystemdetection.h not found)")
  return()
endif()
get_filename_component(_qt_core_dir ${_qt_system_detection} DIRECTORY)
get_filename_component(_qt_include_root ${_qt_core_dir} DIRECTORY)
file(GLOB _qt_config_headers ${_qt_include_root}/Qt*/qt*-config.h)
list(SORT _qt_config_headers)
set(_macros "// Written by cmake/TolvaneMoc.cmake for moc-own-includes.\n")
foreach(_header ${_qt_core_dir}/qsystemdetection.h ${_qt_core_dir}/qprocessordetection.h
                ${_qt_core_dir}/qconfig.h ${_qt_config_headers} ${_qt_core_dir}/qtconfigmacros.h)
  if(EXISTS ${_header})
    string(APPEND _macros "#include \"${_header}\"\n")
  endif()
endforeach()
string(APPEND _macros "#define QT_VERSION_CHECK(major, minor, patch) ((major<<16)|(minor<<8)|(patch))\n"
  "#define QT_VERSION QT_VERSION_CHECK(QT_VERSION_MAJOR, QT_VERSION_MINOR, QT_VERSION_PATCH)\n")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/moc-qt-macros.h CONTENT "${_macros}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/moc-own-includes.sh.in ${PROJECT_BINARY_DIR}/moc-own-includes @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

function(_tolvane_moc_in dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${PROJECT_BINARY_DIR}/moc-own-includes)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _tolvane_moc_in(${subdir})
  endforeach()
endfunction()
_tolvane_moc_in(${PROJECT_SOURCE_DIR})
