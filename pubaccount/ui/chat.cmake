# The chat content plug-in, its chat page panel and the subscription list panel.
target_sources(kel_agorix_ui PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/CPubChatContentPlugin.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CAgorixRecentChatPanel.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CSubscribeListPanel.cpp)

if(KEL_TESTS)
  file(GLOB KEL_AGORIX_CHAT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/chat/*.cpp)
  if(KEL_AGORIX_CHAT_TESTS)
    kel_add_test(agorix_chat_tests SOURCES ${KEL_AGORIX_CHAT_TESTS}
      LIBS kel_agorix_ui kel_sidedock kel_accountplatform_server KelUiKernel kel_toolkit kelhost kelwin32 kel_hostui_testkit
      ${CMAKE_DL_LIBS})
    target_compile_definitions(agorix_chat_tests PRIVATE KEL_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  endif()
endif()
