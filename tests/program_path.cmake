# kelvra_program_path(VAR TARGET) sets VAR to the path by which a test starts
# a program of this build: the program itself, or, where it is built for
# another processor, a script that runs it under the emulator, as the
# system would not start it on its own.
function(kelvra_program_path var target)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${var} $<TARGET_FILE:${target}> PARENT_SCOPE)
    return()
  endif()
  set(script ${CMAKE_BINARY_DIR}/emulated/${target})
  get_property(made GLOBAL PROPERTY kelvra_emulated_programs)
  if(NOT target IN_LIST made)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "\" \"" emulator)
    file(GENERATE OUTPUT ${script} CONTENT "#!/bin/sh\nexec \"${emulator}\" \"$<TARGET_FILE:${target}>\" \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set_property(GLOBAL APPEND PROPERTY kelvra_emulated_programs ${target})
  endif()
  set(${var} ${script} PARENT_SCOPE)
endfunction()
