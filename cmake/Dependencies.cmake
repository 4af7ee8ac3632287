# The outside libraries, each found once and offered as an imported target.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets PrintSupport)
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)

# The program links core and imgproc only: Debian's codecs module pulls GDAL,
# HDF5 and about a hundred more libraries into every process that links it.
# Picture files go through our own JPEG, TIFF, PNG, GIF and Sun raster code
# and Qt.
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs)
add_library(dep_opencv INTERFACE)
target_link_libraries(dep_opencv INTERFACE opencv_core opencv_imgproc)
target_include_directories(dep_opencv SYSTEM INTERFACE ${OpenCV_INCLUDE_DIRS})
# OpenCV's own readers and writers, for tests and benchmarks only: they check
# our files with an outside reader and make input pictures.
add_library(dep_opencv_imgcodecs INTERFACE)
target_link_libraries(dep_opencv_imgcodecs INTERFACE dep_opencv opencv_imgcodecs)

pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(GIF REQUIRED IMPORTED_TARGET libgif)
pkg_check_modules(ZBAR REQUIRED IMPORTED_TARGET zbar)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavformat libavutil libswscale libswresample)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(UDEV REQUIRED IMPORTED_TARGET libudev)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)

find_library(HPDF_LIBRARY NAMES hpdf REQUIRED)
find_path(HPDF_INCLUDE_DIR hpdf.h REQUIRED)
add_library(dep_hpdf INTERFACE)
target_link_libraries(dep_hpdf INTERFACE ${HPDF_LIBRARY})
target_include_directories(dep_hpdf SYSTEM INTERFACE ${HPDF_INCLUDE_DIR})

find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
add_library(dep_rapidjson INTERFACE)
target_include_directories(dep_rapidjson SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIR})

if(LUMICOR_TESTS)
  find_package(GTest REQUIRED)
  pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
  pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler-cpp)
endif()
if(LUMICOR_BENCH)
  find_package(benchmark REQUIRED)
endif()
