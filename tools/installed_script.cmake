# Writes one installed script of the enable and disable programs from the rooms' registration scripts
# (cmake -DOUTPUT=<file> -DMODE=enable|disable "-DSOURCES=<a.sql|b.sql>" -P installed_script.cmake).
# enable: the statements as they stand, with the registration mode and the sizes of the mining types
# turned into the variables that the programs complete from their command line. disable: a DROP for
# every type and table the sources create, last created first (routines are removed through the
# catalog by the programs). A script without sources holds only its heading comment.
set(text "-- Written at build time from the registration scripts; do not edit.\n")
set(all "")
string(REPLACE "|" ";" SOURCES "${SOURCES}")
foreach(source IN LISTS SOURCES)
  file(READ "${source}" content)
  string(APPEND all "${content}\n")
endforeach()

if(MODE STREQUAL "enable")
  # The size of each sized type, in megabytes or bytes, becomes its variable.
  foreach(pair "DM_CLASMODEL AS BLOB=VEK_SQL_CLAS_MODEL_BLOB" "DM_CLUSTERINGMODEL AS BLOB=VEK_SQL_CLUS_MODEL_BLOB"
               "DM_REGRESSIONMODEL AS BLOB=VEK_SQL_REG_MODEL_BLOB" "DM_RULEMODEL AS BLOB=VEK_SQL_RULE_MODEL_BLOB"
               "DM_APPLICATIONDATA AS CLOB=VEK_SQL_DATA_CLOB" "DM_MININGDATA AS \\(XMLDATA CLOB=VEK_SQL_MINDATA_CLOB"
               "DM_LOGICALDATASPEC AS \\(XMLDATA CLOB=VEK_SQL_LOGDATA_CLOB"
               "DM_[A-Z]+SETTINGS AS \\(XMLDATA CLOB=VEK_SQL_SETTINGS_CLOB"
               "DM_[A-Z]+TASK AS \\(XMLDATA CLOB=VEK_SQL_TASK_CLOB")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 head)
    list(GET pair 1 variable)
    string(REGEX REPLACE "(VEKMX\\.${head})\\([0-9]+[KM]?\\)" "\\1(${variable})" all "${all}")
  endforeach()
  string(REPLACE "FENCED THREADSAFE" "VEK_SQL_FENCEDOPT" all "${all}")
  string(APPEND text "${all}")
elseif(MODE STREQUAL "disable")
  # Only whole statements count: a comment line that names a CREATE is no creation.
  string(REGEX REPLACE "(^|\n)[ \t]*--[^\n]*" "\\1" all "${all}")
  string(REGEX MATCHALL "CREATE (DISTINCT )?TYPE VEKMX\\.[A-Za-z0-9_]+|CREATE TABLE [A-Za-z0-9_.]+" created "${all}")
  list(REVERSE created)
  foreach(statement IN LISTS created)
    string(REGEX REPLACE "^CREATE (DISTINCT )?TYPE " "DROP TYPE " statement "${statement}")
    string(REGEX REPLACE "^CREATE TABLE " "DROP TABLE " statement "${statement}")
    string(APPEND text "${statement};\n")
  endforeach()
else()
  message(FATAL_ERROR "MODE must be enable or disable")
endif()

file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
