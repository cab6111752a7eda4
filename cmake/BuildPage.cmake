# Builds the web page and describes it for glib-compile-resources. Run by the build (cmake -P):
#   -DUI_DIR=<ui source folder> -DOUT_DIR=<page output folder> -DICONS_DIR=<icons folder>
#   -DXML=<resource description to write> -DNPM=<npm> [-DPREBUILT=<an already built page folder>]

if(PREBUILT)
  # A page built elsewhere (for example while the page's sources are being changed).
  file(REMOVE_RECURSE "${OUT_DIR}")
  file(COPY "${PREBUILT}/" DESTINATION "${OUT_DIR}")
else()
# Install the page's dependencies exactly as locked, when missing or older than the lockfile.
set(installed "${UI_DIR}/node_modules/.package-lock.json")
if(NOT EXISTS "${installed}" OR "${UI_DIR}/package-lock.json" IS_NEWER_THAN "${installed}")
  message(STATUS "Installing the page's dependencies (npm ci)")
  execute_process(COMMAND "${NPM}" ci --no-audit --no-fund --loglevel=error
                  WORKING_DIRECTORY "${UI_DIR}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${UI_DIR}")
  endif()
endif()

# Type-check and bundle into this build's own folder, so build folders never race on ui/dist.
execute_process(COMMAND "${NPM}" run build --silent -- --outDir "${OUT_DIR}" --emptyOutDir --logLevel warn
                WORKING_DIRECTORY "${UI_DIR}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the page build (npm run build) failed")
endif()
endif()
if(NOT EXISTS "${OUT_DIR}/index.html")
  message(FATAL_ERROR "the page build wrote no index.html into ${OUT_DIR}")
endif()

# Every file of the page under /app/wordloom/ui, plus the icons under /app/wordloom/icons.
file(GLOB_RECURSE page_files RELATIVE "${OUT_DIR}" "${OUT_DIR}/*")
list(SORT page_files)
set(content "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/app/wordloom\">\n")
foreach(f ${page_files})
  string(APPEND content "    <file alias=\"ui/${f}\">${f}</file>\n")
endforeach()
file(GLOB icon_files RELATIVE "${ICONS_DIR}" "${ICONS_DIR}/*.png")
foreach(f ${icon_files})
  string(APPEND content "    <file alias=\"icons/${f}\">${f}</file>\n")
endforeach()
string(APPEND content "  </gresource>\n</gresources>\n")
file(WRITE "${XML}" "${content}")
