// app/window_texts.h: every text the window shows of its own, as UTF-8. Qt takes UTF-8
// directly, so these never pass through GBK; the engine's texts (log lines, the job
// list's hint line) come from harvest/texts.h in GBK.
#pragma once

namespace app {

inline constexpr char kTitlePrefix[] = "Velmar系列采集软件~速卖通采集 QQ/微信：";

inline constexpr char kFileMenu[] = "文件(&File)";
inline constexpr char kNewItem[] = "新建(&New)";
inline constexpr char kOpenItem[] = "目录(&Open)";
inline constexpr char kCloseItem[] = "退出(&Close)";
inline constexpr char kSettingsMenu[] = "设置(&Install)";
inline constexpr char kSaveFolderItem[] = "保存目录(&Save)";
inline constexpr char kBrowserItem[] = "用浏览器读取页面";
// Checked: the next runs harvest every product again, also those done before.
inline constexpr char kAgainItem[] = "全部重新下载";
inline constexpr char kWebItem[] = "速卖通官网(&Web)";

inline constexpr char kTargetGroup[] = "采集目标";
inline constexpr char kTargetMain[] = "① 采集主图";
inline constexpr char kTargetDescription[] = "② 采集描述";
inline constexpr char kTargetAll[] = "③ 采集全部图片      ";
inline constexpr char kRunButton[] = "运行    ";
inline constexpr char kSaveFolderLabel[] = "保存路径：";

// The log pane's text at start, one entry per line.
inline constexpr const char* kInstructions[] = {
    "使用步骤：",
    "1、点击新建将需要采集的宝贝地址输入进去",
    "2、关闭刚才的记事本并保存",
    "3、选择采集目标",
    "4、点击运行按钮即可",
    "",
    "备注：如果 采集不到数据可以将地址截止.htm后面的删掉后保存",
};

inline constexpr char kChooseFolderTitle[] = "选择保存路径";
// The remembered save folder is gone at start; %1 is the folder now used instead.
inline constexpr char kSaveFolderGone[] = "上次的保存路径已不存在，已改用默认路径：%1";

// The run's progress in the bottom panel: products ended, of all, and pictures stored;
// at the end also the products not harvested whole.
inline constexpr char kProgressRunning[] = "%1/%2 · %3 张图片";
inline constexpr char kProgressEnded[] = "完成 %1/%2 · %3 张 · %4 失败";
inline constexpr char kCloseQuestion[] = "你确定要退出系统吗？";
inline constexpr char kCloseCaption[] = "信息提示";

}  // namespace app
