# `text` as a bracket argument whose brackets it cannot close, for the files of CTest tests that
# discovery writes.
function(_caserun_bracket out text)
  set(eq "=")
  while(text MATCHES "]${eq}]")
    string(APPEND eq "=")
  endwhile()
  set(${out} "[${eq}[${text}]${eq}]" PARENT_SCOPE)
endfunction()
