# Run by cpack after it has built the Debian package. cpack stores each
# member of the package's ar archive with the mode of the file it wrote it
# from, which the umask decides; this sets every member's to 0644, as
# dpkg-deb does, so that the package is the same under any umask.
set(mode_text ${CPACK_TOPLEVEL_DIRECTORY}/ar_mode)
file(WRITE ${mode_text} "100644  ")  # the 8 characters of the mode field
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  file(SIZE ${deb} size)
  set(header 8)  # after "!<arch>\n"
  while(header LESS size)
    # A member's header: name 16, time 12, owner 6, group 6, mode 8, size 10,
    # end 2; then its bytes, padded to an even count.
    file(READ ${deb} fields OFFSET ${header} LIMIT 60)
    string(SUBSTRING "${fields}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    math(EXPR mode_at "${header} + 40")
    execute_process(COMMAND dd of=${deb} bs=1 seek=${mode_at} conv=notrunc status=none
                    INPUT_FILE ${mode_text} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "could not set the mode of a member of ${deb}")
    endif()
    math(EXPR header "${header} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
file(REMOVE ${mode_text})
