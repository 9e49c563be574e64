# Writes SIZE bytes of a repeating pattern to OUT.
string(REPEAT "0123456789abcdef" 1024 chunk)   # 16 KiB
math(EXPR full "${SIZE} / 16384")
math(EXPR rest "${SIZE} % 16384")
file(WRITE ${OUT} "")
foreach(i RANGE 1 ${full})
  file(APPEND ${OUT} "${chunk}")
endforeach()
string(SUBSTRING "${chunk}" 0 ${rest} tail)
file(APPEND ${OUT} "${tail}")
