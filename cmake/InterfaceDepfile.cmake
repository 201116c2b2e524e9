# Writes the stamp of an interface export and a depfile naming every file the
# export was built from. Run with -DUI_DIR=... -DSTAMP=....
file(GLOB_RECURSE inputs LIST_DIRECTORIES false
  ${UI_DIR}/src/* ${UI_DIR}/scripts/* ${UI_DIR}/public/*)
list(APPEND inputs ${UI_DIR}/package.json ${UI_DIR}/package-lock.json ${UI_DIR}/next.config.mjs
  ${UI_DIR}/deployment.mjs ${UI_DIR}/tsconfig.json)
list(SORT inputs)
set(depfile "${STAMP}:")
foreach(input IN LISTS inputs)
  string(REPLACE " " "\\ " input "${input}")
  string(APPEND depfile " \\\n  ${input}")
endforeach()
file(WRITE ${STAMP}.d "${depfile}\n")
file(TOUCH ${STAMP})
