# CPack's pre-build script (CPACK_PRE_BUILD_SCRIPTS): the debug information out of the static
# archives in the staging tree, which CPACK_STRIP_FILES leaves alone (it strips programs and
# shared libraries); their symbols stay, as linking needs them.
file(GLOB_RECURSE archives "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.a")
foreach(archive IN LISTS archives)
  execute_process(COMMAND "${CPACK_BINIMG_STRIP}" --strip-debug "${archive}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot strip the debug information from ${archive}")
  endif()
endforeach()
