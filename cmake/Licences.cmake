# The licence list shown under "Lizenzen": the copyright files of the Debian
# packages the program links or ships, and the licence files of its fonts.
# An area that links another library adds its package here.
set(TOLVANE_LICENCE_PACKAGES
  "Qt Core=libqt6core6"
  "Qt Gui=libqt6gui6"
  "Qt Widgets=libqt6widgets6"
  "Qt Network=libqt6network6"
  "Qt Concurrent=libqt6concurrent6"
  "Qt WebSockets=libqt6websockets6"
  "Qt HTTP Server=libqt6httpserver6"
  "QCoro=libqcoro6core0"
  "QCoro Network=libqcoro6network0"
  "QCoro WebSockets=libqcoro6websockets0"
  "SQLCipher=libsqlcipher1"
  "OpenSSL=libssl3"
  "libsodium=libsodium23"
  "nlohmann-json=nlohmann-json3-dev"
  "simdjson=libsimdjson14"
  "QtKeychain=libqt6keychain1"
  "Qt PDF=libqt6pdf6"
  "Qt Print Support=libqt6printsupport6"
  "Qt Charts=libqt6charts6"
  "Qt Multimedia=libqt6multimedia6"
  "FFmpeg (libavcodec)=libavcodec59"
  "Qt OpenGL=libqt6opengl6"
  "Qt OpenGL Widgets=libqt6openglwidgets6"
  "libqrencode=libqrencode4"
  "zlib=zlib1g"
  "PC/SC Lite=libpcsclite1"
  "SANE=libsane1"
  "Tesseract=libtesseract5"
  "Leptonica=liblept5"
  "GNU OpenMP=libgomp1"
  "Noto Sans (PDF documents)=fonts-noto-core")
# Licence files of data the program ships, by name.
set(TOLVANE_LICENCE_FILES
  "Faker (first names)=${PROJECT_SOURCE_DIR}/assets/data/licences/faker/LICENSE")

# Generates licences.json at build time and embeds it as
# ":/licences/licences.json" into `target`.
function(tolvane_licence_resource target)
  set(entries "")
  set(depends "")
  foreach(item IN LISTS TOLVANE_LICENCE_PACKAGES)
    string(REPLACE "=" ";" parts "${item}")
    list(GET parts 0 name)
    list(GET parts 1 package)
    set(file /usr/share/doc/${package}/copyright)
    list(APPEND entries "${name}=${file}")
    if(EXISTS ${file})
      list(APPEND depends ${file})
    endif()
  endforeach()
  foreach(item IN LISTS TOLVANE_LICENCE_FILES)
    list(APPEND entries "${item}")
    string(FIND "${item}" "=" eq)
    math(EXPR from "${eq} + 1")
    string(SUBSTRING "${item}" ${from} -1 file)
    list(APPEND depends ${file})
  endforeach()
  set(fonts ${PROJECT_SOURCE_DIR}/assets/fonts)
  if(IS_DIRECTORY ${fonts})
    file(GLOB_RECURSE font_files CONFIGURE_DEPENDS ${fonts}/*)
    list(APPEND depends ${font_files})
  endif()
  list(JOIN entries "|" joined)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/licences/licences.json)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} "-DENTRIES=${joined}" -DFONTS=${fonts}
            -P ${PROJECT_SOURCE_DIR}/cmake/GenerateLicences.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/GenerateLicences.cmake ${PROJECT_SOURCE_DIR}/cmake/Licences.cmake ${depends}
    COMMENT "Collecting the licence texts"
    VERBATIM)
  qt_add_resources(${target} tolvane_licences PREFIX /licences BASE ${CMAKE_CURRENT_BINARY_DIR}/licences FILES ${out})
endfunction()
