# ---- list panel, details page, report dialog
target_sources(kel_agorix_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AgorixPanelHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AgorixPicture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AgorixDetailsPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CAgorixListPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CAgorixReportDlg.cpp)
# Pictures are decoded by the host's picture decoder; the search page is Webpanel's
# browser control; the report dialog is a plug-in popup window.
target_link_libraries(kel_agorix_ui PUBLIC kelxmlscan kel_kelwindow KelUiKernel Webpanel)
kel_fence_includes(kel_agorix_ui PUBLIC_DIRS ${KEL_AGORIX_UI_DIRS} mainwindow/kelwindow)

# The default portrait the details page shows, beside the executables where the host's
# files name it ("#TestImage\Portraits\V5AgorixDefault.png").
# Copied at every build (a path with "#" cannot be a build output), so that a build puts
# it back when something removed it.
add_custom_target(agorix_default_picture ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/bin/#TestImage/Portraits"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
    ${CMAKE_CURRENT_LIST_DIR}/res/V5AgorixDefault.png
    "${CMAKE_BINARY_DIR}/bin/#TestImage/Portraits/V5AgorixDefault.png"
  VERBATIM)
add_dependencies(kel_agorix_ui agorix_default_picture)

if(KEL_TESTS)
  file(GLOB KEL_AGORIX_PANELS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tests/list/*.cpp)
  if(KEL_AGORIX_PANELS_TESTS)
    kel_add_test(agorix_panels_tests SOURCES ${KEL_AGORIX_PANELS_TESTS}
      LIBS kel_agorix_ui kel_agorix_biz kel_agorix_requests kel_agorix_platform kel_agorix_markup
      kel_agorix_bodies kel_agorix_util kel_agorix_records kelpubaccount_iface kel_transport_util
      kel_transport Webpanel KelUiKernel kel_kelwindow kelxmlscan kel_toolkit kelhost kelwin32
      kel_testkit kel_accountplatform_server PkgConfig::STB ZLIB::ZLIB)
    add_dependencies(agorix_panels_tests Alertwin)
    target_compile_definitions(agorix_panels_tests PRIVATE KEL_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    target_include_directories(agorix_panels_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/list)
  endif()
endif()
