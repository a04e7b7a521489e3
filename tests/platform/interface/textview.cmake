# BTextView: in-process tests under Xvfb, with a second X client for the clipboard.
if(TARGET platform_interface AND TARGET gui_test_support)
  add_executable(textview_clipboard_peer ${CMAKE_CURRENT_LIST_DIR}/textview_clipboard_peer.cpp)
  target_link_libraries(textview_clipboard_peer PRIVATE platform_interface)

  scrivlet_add_test(NAME textview_test LABEL gui XVFB TIMEOUT 180
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/textview_test.cpp ${CMAKE_CURRENT_LIST_DIR}/textview_x11.cpp
    LIBS platform_interface gui_test_support)
  target_compile_definitions(textview_test PRIVATE
    TEXTVIEW_CLIPBOARD_PEER="$<TARGET_FILE:textview_clipboard_peer>")
  add_dependencies(textview_test textview_clipboard_peer)
  scrivlet_add_test(NAME textview_layout_test LABEL gui XVFB TIMEOUT 180
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/textview_layout_test.cpp
    LIBS platform_interface gui_test_support)
endif()

# The line index alone, without a display.
scrivlet_add_test(NAME textlines_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/textlines_test.cpp ${PROJECT_SOURCE_DIR}/platform/interface/TextLines.cpp
  LIBS gtest_main)
target_include_directories(textlines_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/interface)

# The terminal-output model alone, without a display.
scrivlet_add_test(NAME terminaltext_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/terminaltext_test.cpp ${PROJECT_SOURCE_DIR}/platform/interface/TerminalText.cpp
  LIBS gtest_main)
target_include_directories(terminaltext_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/interface)
# Which of the index's styler states are sure, without a display.
scrivlet_add_test(NAME linestates_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/linestates_test.cpp ${PROJECT_SOURCE_DIR}/platform/interface/LineStates.cpp
    ${PROJECT_SOURCE_DIR}/platform/interface/TextLines.cpp
  LIBS gtest_main)
target_include_directories(linestates_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/interface)
