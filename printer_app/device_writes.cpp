// The one path of a job's bytes to the printer's device: every print
// callback writes through WriteToDevice, so that the delivery count
// (job_delivery.h) and the job's recording (job_preview.h) see every byte.
#include "app.h"
#include "job_delivery.h"
#include "job_preview.h"

namespace pelcor::app {

bool WriteToDevice(pappl_job_t* job, pappl_device_t* device, const void* data, size_t length) {
  if (length == 0) return true;
  CountBytesForDelivery(device, length);
  RecordJobBytes(job, data, length);
  if (papplDeviceWrite(device, data, length) < 0) {
    papplJobSetMessage(job, "The printer stopped taking data.");
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Writing %u bytes to the device failed.", static_cast<unsigned>(length));
    return false;
  }
  return true;
}

}  // namespace pelcor::app
