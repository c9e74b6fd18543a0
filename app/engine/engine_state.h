#pragma once
// The Qt engine's side of the opaque handles of the engine interface.

#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_entry.h"
#include "platform/engine/quelmor_engine.h"

namespace quelmor::engine {
class FirstFrameWatcher;
}

struct QuelmorMessengerState {
  struct Handler {
    QuelmorMessageHandler function;
    void* user_data;
  };
  std::map<std::string, Handler> handlers;
};

struct QuelmorPluginRegistrarState {
  QuelmorEngineState* engine;
  std::string name;
};

struct QuelmorReplyState {
  std::string data;
  bool answered = false;
};

struct QuelmorViewState {
  QPointer<QWidget> root;
};

struct QuelmorEngineState {
  quelmor::engine::EngineLaunch launch;
  QuelmorMessengerState messenger;
  std::vector<std::unique_ptr<QuelmorPluginRegistrarState>> registrars;
  QuelmorViewState* view = nullptr;
  quelmor::engine::FirstFrameWatcher* frames = nullptr;
};

struct QuelmorViewControllerState {
  std::unique_ptr<QuelmorEngineState> engine;
  QuelmorViewState view;
  // A never-shown window that holds the view until the host makes it its own child, so that the
  // view is drawn without appearing anywhere on its own.
  std::unique_ptr<QWindow> parking;
  std::unique_ptr<QWidget> root;
  std::unique_ptr<quelmor::engine::FirstFrameWatcher> frames;
};
