// app/window_texts.h: every text the window shows of its own, as UTF-8, as Qt takes
// them; the engine's texts (log lines, the job list's hint line) come from
// harvest/texts.h, in UTF-8 too.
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
inline constexpr char kLegacyItem[] = "按旧版方式采集（2019 年以前的商品页）";
// Checked: the next runs harvest every product again, also those done before.
inline constexpr char kAgainItem[] = "全部重新下载";
inline constexpr char kWebItem[] = "速卖通官网(&Web)";

inline constexpr char kTargetGroup[] = "采集目标";
inline constexpr char kTargetMain[] = "① 采集主图";
inline constexpr char kTargetDescription[] = "② 采集描述";
inline constexpr char kTargetAll[] = "③ 采集全部";
// Today's reading only; the legacy reading knows of no video.
inline constexpr char kTargetVideo[] = "④ 采集视频";
inline constexpr char kRunButton[] = "运行    ";
inline constexpr char kStopButton[] = "停止";
// After a run in which some product was not harvested: a run of only those products.
inline constexpr char kRetryFailedButton[] = "重试失败的商品";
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
// %3 is kProgressPictures (kProgressPicturesShort at the end), followed by
// kProgressVideos once the run has stored a video.
inline constexpr char kProgressRunning[] = "%1/%2 · %3";
inline constexpr char kProgressEnded[] = "完成 %1/%2 · %3 · %4 失败";
inline constexpr char kProgressPictures[] = "%1 张图片";
inline constexpr char kProgressPicturesShort[] = "%1 张";
inline constexpr char kProgressVideos[] = " · %1 个视频";
// A run that was stopped: products ended, of all, pictures stored, products failed, and
// products the stop ended before they were done.
inline constexpr char kProgressStopped[] = "已停止 %1/%2 · %3 · %4 失败 · %5 个没有采完";
inline constexpr char kCloseQuestion[] = "你确定要退出系统吗？";

inline constexpr char kOkButton[] = "确定";
inline constexpr char kCancelButton[] = "取消";

// Settings > 水印设置… and its dialog.
inline constexpr char kCaptionItem[] = "水印设置(&W)…";
inline constexpr char kCaptionDialogTitle[] = "水印设置";
inline constexpr char kCaptionTextLabel[] = "水印文字：";
inline constexpr char kCaptionTextHint[] = "不填则图片上没有文字；最多 200 个字";
inline constexpr char kCaptionColourLabel[] = "颜色：";
inline constexpr char kCaptionPositionLabel[] = "位置：";
inline constexpr char kPositionMiddle[] = "居中";
inline constexpr char kPositionTop[] = "顶部";
inline constexpr char kPositionBottom[] = "底部";
inline constexpr char kCaptionOpacityLabel[] = "不透明度：";
inline constexpr char kCaptionSizeLabel[] = "大小：";
inline constexpr char kCaptionSizeTip[] =
    "100 % 为自动大小：随图片大小变化（800 像素的图片上 27 像素高），并且总在图片之内。";
inline constexpr char kCaptionLogoLabel[] = "图标（PNG）：";
inline constexpr char kCaptionNoLogo[] = "没有图标";
inline constexpr char kLogoChoose[] = "选择…";
inline constexpr char kLogoClear[] = "清除";
inline constexpr char kLogoChooserTitle[] = "选择水印图标（PNG 图片）";
inline constexpr char kLogoChooserFilter[] = "PNG 图片 (*.png)";
inline constexpr char kPresetLabel[] = "图片规格：";
inline constexpr char kPresetTip[] =
    "按店铺的要求缩放、补白边并限制文件大小；除“原图”外，主图都不加水印（这些平台不收带文"
    "字的主图）。";
// In the order of harvest::kPicturePresets.
inline constexpr const char* kPresetNames[] = {
    "原图",   "Shopee / Lazada 1:1", "Ozon / Wildberries 3:4",
    "Amazon", "Mercado Libre",       "自定义"};
inline constexpr char kNamesLabel[] = "文件命名：";
inline constexpr char kNamesTip[] =
    "Ozon 批量上传把 <商品号>.jpg 当主图、<商品号>_1.jpg … 当其他图片；Shopee "
    "按文件名开头"
    "匹配表格里的图片。先排主图，再排 SKU 图；描述图和视频不改名。";
// In the order of harvest::NameScheme.
inline constexpr const char* kNamesItems[] = {"原样（[A]Main_001.jpg …）",
                                              "Ozon（<商品号>.jpg、<商品号>_1.jpg …）",
                                              "Shopee（<商品号>_01.jpg …）"};
inline constexpr char kSkuByValue[] = "SKU 图片名带上规格值（[B]SKU_001_红色.jpg）";
inline constexpr char kCaptionOnLabel[] = "加水印的图片：";
inline constexpr char kCaptionOnMain[] = "主图";
inline constexpr char kCaptionOnSku[] = "SKU 图";
inline constexpr char kCaptionOnDesc[] = "描述图";
// The values of a preset, which 自定义 lets the seller change.
inline constexpr char kFitLabel[] = "缩放补边到：";
inline constexpr char kFitTip[] =
    "图片按比例缩小到这个框内（不会放大），再用补边颜色补成正好这个尺寸；0 为不缩放。";
inline constexpr char kFitBy[] = "×";
inline constexpr char kPixels[] = " 像素";
inline constexpr char kFitOnLabel[] = "缩放补边的图片：";
inline constexpr char kDescMaxWidthLabel[] = "描述图最大宽度：";
inline constexpr char kDescMaxWidthTip[] =
    "不缩放补边的描述图保持原来的形状，只缩小到这个宽度。";
inline constexpr char kPadColourLabel[] = "补边颜色：";
inline constexpr char kMaxFileSizeLabel[] = "文件大小上限：";
// %1: the lowest quality.
inline constexpr char kMaxFileSizeTip[] =
    "超过上限的图片逐步降低 JPEG 质量（最低 %1），直到放得下。";
inline constexpr char kMaxCountLabel[] = "最多张数：";
inline constexpr char kNoLimit[] = "不限";
inline constexpr char kAllPictures[] = "全部";
// %1 x %2: the size of the picture as the settings make it, in pixels.
inline constexpr char kPreviewMain[] = "主图 %1×%2";
inline constexpr char kPreviewSku[] = "SKU 图 %1×%2";
inline constexpr char kPreviewDescription[] = "描述图 %1×%2";
// %1: the characters.
inline constexpr char kMissingCharacters[] =
    "这些字符没有任何已安装的字体可以显示，图片上不会出现：%1";
inline constexpr char kNoCaptionFont[] =
    "找不到中文字体，图片上画不出文字。请安装中文字体（例如 fonts-noto-cjk）。";
// %1: the logo's path.
inline constexpr char kLogoUnreadable[] =
    "图标“%1”无法读取：请选择一个 PNG 图片，或者清除图标。";
inline constexpr char kCloseCaption[] = "信息提示";
inline constexpr char kCloseDuringRun[] =
    "正在采集图片。确定要停止采集并退出吗？已经保存的图片会保留，没采完的商品下次运行时再"
    "采。";
// File > New made the job list, but no program opened it; %1: its path.
inline constexpr char kNoEditor[] =
    "没有程序打开采集列表。采集列表在：\n%1\n请用记事本等文本编辑器打开它，"
    "把商品网址一行一个写进去并保存。\n要打开它所在的文件夹吗？";
// Run without a readable job list; %1: its path, %2: why.
inline constexpr char kJobListMissing[] =
    "没有找到采集列表：\n%1\n（%2）\n请先点“文件 > 新建”写入商品网址。现在新建吗？";
inline constexpr char kReasonNoFile[] = "文件不存在";
inline constexpr char kReasonIsFolder[] = "这里是一个文件夹，不是文件";
inline constexpr char kReasonUnreadable[] = "文件无法读取，请检查它的权限";
// Run into a save folder that cannot be made; %1: the folder, %2: why.
inline constexpr char kSaveFolderCannotBeMade[] =
    "保存路径无法创建：\n%1\n（%2）\n这次没有开始采集。请在“设置 > "
    "保存目录”中换一个文件夹。";
inline constexpr char kReasonNoPermission[] = "没有在这里创建文件夹的权限";
inline constexpr char kReasonReadOnly[] = "磁盘是只读的";
inline constexpr char kReasonDiskFull[] = "磁盘已满";
inline constexpr char kReasonFileInTheWay[] = "路径中有一个同名的文件";
inline constexpr char kReasonNoDrive[] = "磁盘不存在或者已经拔出";
inline constexpr char kReasonFolderOther[] = "系统不允许在这里创建文件夹";
// The robot check, from the window.
inline constexpr char kVerifyItem[] = "在浏览器中验证(&V)";
// %1: how many products were held back.
inline constexpr char kVerifyQuestion[] =
    "有 %1 "
    "个商品因为网站的人机验证没有读取。\n要在浏览器中验证吗？点“确定”后会打开浏览器，"
    "请在浏览器窗口中通过验证，程序会自动重新读取这些商品（最多等待 5 分钟）。";
inline constexpr char kCookiesItem[] = "导入 Cookie 文件(&K)…";
inline constexpr char kCookiesChooserTitle[] =
    "选择浏览器导出的 Cookie 文件（cookies.txt）";
inline constexpr char kCookiesChooserFilter[] = "Cookie 文件 (*.txt);;所有文件 (*)";
// %1: the chosen file.
inline constexpr char kCookiesUnusable[] =
    "“%1”里没有可用的 Cookie。\n请在浏览器中用 Cookie 导出扩展把网站的 Cookie 导出为"
    " cookies.txt（Netscape 格式）后再导入。";
// %1: where it would be kept, %2: why not.
inline constexpr char kCookiesNotKept[] = "Cookie 文件无法保存到“%1”：%2";
// %1: how many cookies.
inline constexpr char kCookiesImported[] =
    "已导入 %1 条 Cookie，以后的采集都会带上它们。";
// The caption of the dialogs about settings.
inline constexpr char kSettingsCaption[] = "设置";
// The settings file's [caption] and [pictures] values that could not be used; %1: the
// file, %2: how many, %3: one kSettingProblemLine each.
inline constexpr char kSettingsBad[] =
    "设置文件“%1”中有 %2 项设置无法使用，这几项改用默认值"
    "（太长的水印文字只保留前 200 个字），其他设置照旧：\n%3\n"
    "请在“设置 > 水印设置…”中检查，按“确定”保存。";
// %1: the line, %2: the key, %3: the value as written, %4: what is wrong and what is
// allowed.
inline constexpr char kSettingProblemLine[] = "第 %1 行 %2=%3：%4。";
// Run into a save folder another run is harvesting into; %1: the folder.
inline constexpr char kSaveFolderBusy[] =
    "另一次采集正在往这个保存路径下载：\n%1\n这次没有开始采集。请等那次采集结束后再运行，"
    "或者在“设置 > 保存目录”中换一个文件夹。";
// The current reading's run could not take the save folder's lock for another cause
// than a run holding it; %1: the save folder, %2: the cause, in the seller's words.
inline constexpr char kRunNotStarted[] =
    "这次没有开始采集：保存路径无法锁定（%2）。\n保存路径：%1";
inline constexpr char kReasonLockUnusable[] =
    "其中的 .velmar-run.lock 应当是一个普通文件，现在无法打开";
// Products a robot check held back, and no browser to pass it in; %1: how many, %2:
// which browser to install and where Velmar looks for it (app/verify_advice.h).
inline constexpr char kNoBrowserForVerify[] =
    "有 %1 个商品因为网站的人机验证没有读取。要在浏览器中通过验证，需要先安装浏览器：%2\n"
    "安装后选择“文件 > 在浏览器中验证”即可重新读取这些商品。"
    "也可以在任何一台电脑的浏览器中打开速卖通并通过验证，"
    "用 Cookie 导出扩展导出 cookies.txt，"
    "再在“设置 > 导入 Cookie 文件…”中导入，然后运行。\n"
    "这次打开程序期间不再提示。";
// %1: the logo's path.
inline constexpr char kLogoCannotBeRead[] =
    "水印图标“%1”无法读取（文件不存在，或者不是 PNG 图片），这次没有开始采集。\n"
    "请在“设置 > 水印设置…”中重新选择图标，或者清除它。";

}  // namespace app
