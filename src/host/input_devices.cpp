/*
 * Holds at most one controller and one device gyro open through SDL, and answers polls from them.
 * A null controller_ means no pad, and the button and axis queries then report a pad at rest.
 * controller_gyro_ is true only while a pad is open, which lets the gyro reading rely on it
 * without testing the pointer. SDL's controller and sensor subsystems must be running before
 * open(), and the handles should be closed before SDL shuts down.
 */
#include "host/input_devices.hpp"

#include <cmath>

#include "host/host_log.hpp"

namespace velmora {

using host_detail::log_line;

void InputDevices::open() {
  // The loop runs on past devices that are not controllers or fail to open.
  for (int i = 0; i < SDL_NumJoysticks() && controller_ == nullptr; ++i) {
    open_controller(i);
  }
  for (int i = 0; i < SDL_NumSensors() && device_gyro_ == nullptr; ++i) {
    if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_GYRO) {
      device_gyro_ = SDL_SensorOpen(i);
    }
  }
  const char* name = device_gyro_ != nullptr ? SDL_SensorGetName(device_gyro_) : nullptr;
  log_line("host_window: device gyro=%s\n",
           device_gyro_ == nullptr ? "unavailable" : (name ? name : "unknown"));
}

bool InputDevices::open_controller(int device_index) {
  // Joysticks without an SDL controller mapping are passed over.
  if (SDL_IsGameController(device_index) == SDL_FALSE) {
    return false;
  }
  SDL_GameController* pad = SDL_GameControllerOpen(device_index);
  if (pad == nullptr) {
    return false; // a controller that cannot be opened is ignored
  }
  controller_ = pad;
  // Removal events carry the instance ID; device indices shift as devices come and go, so an index
  // could not identify this pad later.
  controller_id_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
  // Enabling is tried only when the sensor exists, and SDL returns 0 on success. A refusal leaves
  // the pad usable without its gyro.
  controller_gyro_ = SDL_GameControllerHasSensor(pad, SDL_SENSOR_GYRO) == SDL_TRUE &&
                     SDL_GameControllerSetSensorEnabled(pad, SDL_SENSOR_GYRO, SDL_TRUE) == 0;
  const char* name = SDL_GameControllerName(pad);
  log_line("host_window: controller=%s id=%d gyro=%s\n", name ? name : "unknown",
           static_cast<int>(controller_id_), controller_gyro_ ? "enabled" : "unavailable");
  return true;
}

void InputDevices::close_controller() {
  if (controller_ == nullptr) {
    return;
  }
  // The sensor is switched off first, while the handle is still valid.
  if (controller_gyro_) {
    SDL_GameControllerSetSensorEnabled(controller_, SDL_SENSOR_GYRO, SDL_FALSE);
  }
  SDL_GameControllerClose(controller_);
  controller_ = nullptr;
  controller_id_ = -1;
  controller_gyro_ = false;
}

void InputDevices::close() {
  close_controller();
  if (device_gyro_ != nullptr) {
    SDL_SensorClose(device_gyro_);
    device_gyro_ = nullptr;
  }
}

void InputDevices::on_added(int device_index) {
  // SDL also announces controllers already connected at start-up, so this test keeps the pad taken
  // by open() from being opened again.
  if (controller_ == nullptr) {
    open_controller(device_index);
  }
}

void InputDevices::on_removed(SDL_JoystickID instance) {
  if (controller_ == nullptr || instance != controller_id_) {
    return;
  }
  close_controller();
  for (int i = 0; i < SDL_NumJoysticks() && controller_ == nullptr; ++i) {
    // The departed device is skipped in case SDL still lists it. Unlike on_added, which gets a
    // device index, this method is given an instance ID.
    if (SDL_JoystickGetDeviceInstanceID(i) != instance) {
      open_controller(i);
    }
  }
}

bool InputDevices::button_down(SDL_GameControllerButton button) const {
  return controller_ != nullptr && SDL_GameControllerGetButton(controller_, button) != 0;
}

int InputDevices::axis(int index) const {
  return controller_ == nullptr
             ? 0
             : SDL_GameControllerGetAxis(controller_, static_cast<SDL_GameControllerAxis>(index));
}

bool InputDevices::any_control_active() const {
  if (controller_ == nullptr) {
    return false;
  }
  for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
    if (button_down(static_cast<SDL_GameControllerButton>(b))) {
      return true;
    }
  }
  for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) {
    // Axes reach about 32767, so this needs over a third of full travel and ignores a stick
    // resting slightly off centre. Triggers count too.
    if (std::abs(axis(a)) > 12000) {
      return true;
    }
  }
  return false;
}

float InputDevices::gyro_z() {
  float rate = 0.0f;
  float xyz[3] = {};
  if (device_gyro_ != nullptr && SDL_SensorGetData(device_gyro_, xyz, 3) == 0 &&
      std::fabs(xyz[2]) >= 0.025f) {
    rate = xyz[2];
    if (!device_gyro_reported_) {
      device_gyro_reported_ = true;
      log_line("host_window: device gyro input active z=%.3f rad/s\n", static_cast<double>(rate));
    }
  }
  // A successful controller reading wins even inside its dead zone: device 0.5 and controller 0.01
  // give 0. If the read fails, the device's rate stands.
  if (controller_gyro_ && SDL_GameControllerGetSensorData(controller_, SDL_SENSOR_GYRO, xyz, 3) == 0) {
    rate = std::fabs(xyz[2]) < 0.035f ? 0.0f : xyz[2];
  }
  return rate;
}

} // namespace velmora
