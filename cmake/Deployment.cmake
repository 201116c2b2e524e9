# Values that belong to a deployment. Fixed at build time; nothing reads them at
# run time. Override with -D<NAME>=<value>.
set(ZT_APP_IDENTIFIER "com.zelk.orvella" CACHE STRING
  "Application identifier: three lower-case labels, reverse-domain")
set(ZT_UPDATE_HOST "updates.stg.zelk-cloud.example" CACHE STRING
  "Host of the update server")
set(ZT_UPDATE_PUBKEY
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRTVFNkZGQzBCMzc0QjkxMgpSV1FTdVhTendQL201ZWFMVmRXb0dJLzU2WkF5VVZjQU5YZjVTTGRjdGxZRmFtQVA5ZHJxalFWQwo="
  CACHE STRING "Base64 of the minisign public-key file that verifies updates")
set(ZT_AUTHORS "Zelk Reality Capture Division" CACHE STRING "Authors text")

if(NOT ZT_APP_IDENTIFIER MATCHES "^[a-z][a-z0-9-]*\\.[a-z][a-z0-9-]*\\.[a-z][a-z0-9-]*$")
  message(FATAL_ERROR "ZT_APP_IDENTIFIER must be three lower-case labels: ${ZT_APP_IDENTIFIER}")
endif()
