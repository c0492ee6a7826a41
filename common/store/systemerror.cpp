/*
 * Maps an errno value to a fixed Chinese sentence for a message box through one stateless switch,
 * so it may be called from any thread. Numbers that a user could not tell apart share one text:
 * ENXIO with ENODEV, ENFILE with EMFILE, and the three connection numbers.
 */
#include "store/systemerror.h"

#include <cerrno>

QString systemErrorText(int error)
{
    switch (error) {
    case EPERM: return QStringLiteral("不允许此操作");
    case ENOENT: return QStringLiteral("文件或文件夹不存在");
    case EIO: return QStringLiteral("读写设备时出错");
    case ENXIO:
    case ENODEV: return QStringLiteral("设备不存在");
    case EAGAIN: return QStringLiteral("资源暂时不可用");
    case ENOMEM: return QStringLiteral("内存不足");
    case EACCES: return QStringLiteral("没有访问权限");
    case EBUSY: return QStringLiteral("设备或资源正忙");
    case EEXIST: return QStringLiteral("文件已存在");
    case ENOTDIR: return QStringLiteral("路径中有一项不是文件夹");
    case EISDIR: return QStringLiteral("这是一个文件夹");
    case EINVAL: return QStringLiteral("无效的参数");
    case ENFILE:
    case EMFILE: return QStringLiteral("打开的文件过多");
    case ETXTBSY: return QStringLiteral("文件正在被使用");
    case EFBIG: return QStringLiteral("文件过大");
    case ENOSPC: return QStringLiteral("磁盘空间不足");
    case EROFS: return QStringLiteral("只读文件系统");
    case EMLINK: return QStringLiteral("链接过多");
    case ENAMETOOLONG: return QStringLiteral("文件名过长");
    case ELOOP: return QStringLiteral("符号链接的层数过多");
    case EILSEQ: return QStringLiteral("文件名含有无效的字符");
    case EOPNOTSUPP: return QStringLiteral("文件系统不支持此操作");
    case EDQUOT: return QStringLiteral("超出磁盘配额");
    case ESTALE: return QStringLiteral("网络文件已失效");
    case ETIMEDOUT: return QStringLiteral("连接超时");
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH: return QStringLiteral("无法连接到存储位置");
    case EINTR: return QStringLiteral("操作被中断");
    // Any number not listed falls through to a generic sentence with the decimal value filled in,
    // so 999, for example, still gives a readable text that names 999.
    default: return QStringLiteral("系统错误（错误码 %1）").arg(error);
    }
}
