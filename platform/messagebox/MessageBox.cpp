#include "platform/messagebox/MessageBox.h"

#include <cstdio>

namespace platform {

namespace {

class cStderrMessageBox : public iMessageBox {
public:
    void show(const sMessageBox& box) noexcept override {
        std::fprintf(stderr, "[%s] %s\n", box.caption.c_str(), box.text.c_str());
        std::fflush(stderr);
    }
};

std::unique_ptr<iMessageBox>& current() {
    static std::unique_ptr<iMessageBox> instance = std::make_unique<cStderrMessageBox>();
    return instance;
}

}  // namespace

iMessageBox& messageBox() { return *current(); }

void setMessageBox(std::unique_ptr<iMessageBox> backend) {
    current() = backend ? std::move(backend) : std::make_unique<cStderrMessageBox>();
}

void cRecordingMessageBox::show(const sMessageBox& box) noexcept {
    try {
        m_boxes.push_back(box);
    } catch (...) {
    }
}

}  // namespace platform
