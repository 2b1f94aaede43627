# Fails when a file below app/ includes a header by a path ("../arealist/MainUnit.h",
# "reader/Viewer.h"): a quoted include is looked for beside the including file first, so a path
# would reach a folder the target does not link and pass the layering by. Run by the build
# (app/CMakeLists.txt) with APP_DIR set to the app/ folder.
file(GLOB_RECURSE files ${APP_DIR}/*.cpp ${APP_DIR}/*.h)
set(found "")
foreach(file ${files})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/")
  if(lines)
    file(RELATIVE_PATH relative ${APP_DIR} ${file})
    foreach(line ${lines})
      string(STRIP "${line}" line)
      string(APPEND found "\n  app/${relative}: ${line}")
    endforeach()
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "headers of app/ are included by their names alone, not by a path:${found}")
endif()
