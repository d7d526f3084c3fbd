#pragma once
// The game controller (the first one plugged in, replaced on unplug) and the
// gyroscopes: the device's own and the controller's.

#include <SDL.h>

namespace velmora {

class InputDevices {
public:
  InputDevices() = default;
  InputDevices(const InputDevices&) = delete;
  InputDevices& operator=(const InputDevices&) = delete;
  ~InputDevices() { close(); }

  // Opens the first controller and the first device gyro, logging both.
  void open();
  void close();

  // Hot-plug: a new controller is taken only when none is open; losing
  // the open one moves on to the next available.
  void on_added(int device_index);
  void on_removed(SDL_JoystickID instance);

  SDL_GameController* controller() const { return controller_; }
  bool button_down(SDL_GameControllerButton button) const;
  int axis(int index) const;
  // Any button down or any axis pushed more than 12000 from centre.
  bool any_control_active() const;

  // Rotation about z in rad/s: the device gyro (dead zone 0.025), replaced
  // by the controller's (dead zone 0.035) when that one is enabled.
  float gyro_z();

private:
  bool open_controller(int device_index);
  void close_controller();

  SDL_GameController* controller_ = nullptr;
  SDL_JoystickID controller_id_ = -1;
  bool controller_gyro_ = false;
  SDL_Sensor* device_gyro_ = nullptr;
  bool device_gyro_reported_ = false;
};

} // namespace velmora
