# Files compiled on their own in a unity build (scripts/build.sh's sanitizer
# trees): each gives a file-local name (in an anonymous namespace or static)
# that a neighbour in its batch gives too. Renaming the helper takes the file
# off this list; a new clash shows as a "redefinition" or "ambiguous" error
# naming an anonymous-namespace entity, fixed by a rename or a line here.
# lumicor_compile_alone(DIR file ...): files relative to DIR, whose
# CMakeLists.txt makes their target.
function(lumicor_compile_alone dir)
  list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/${dir}/)
  set_source_files_properties(${ARGN} DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

lumicor_compile_alone(platform LocalMessage.cpp)
lumicor_compile_alone(foundation FileHelpers.cpp SettingsFile.cpp)
lumicor_compile_alone(imaging formats/SunRaster.cpp formats/TgaWriter.cpp)
lumicor_compile_alone(ocr classifiers/OCRMultiTpl.cpp recognise/BoxTests.cpp)
lumicor_compile_alone(app ui/settings/DeviceParaDlg.cpp ui/settings/ImageParaDialog.cpp ui/settings/WaterMarkDialog.cpp
                      ui/settings/SystemInfoDialog.cpp)
lumicor_compile_alone(tools ocrtrain/main.cpp)
if(LUMICOR_TESTS)
  lumicor_compile_alone(tests app/WorkFolderTest.cpp camera/capture/TcpRemoteDataTest.cpp camera/frames/FrameRotationTest.cpp
                        imaging/detection/ConcurrentStraighteningTest.cpp imaging/detection/DocumentDetectionTest.cpp
                        imaging/detection/EdgeLinesTest.cpp imaging/ui/ShowImageDlgTest.cpp)
endif()
