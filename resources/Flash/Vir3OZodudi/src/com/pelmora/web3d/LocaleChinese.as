package com.pelmora.web3d
{
	public class LocaleChinese extends Locale
	{
		public function LocaleChinese()
		{
			autoRotate = "自动旋转";
			manualRotate = "手动旋转";
			magnifier = "放大镜";
			music = "背景音乐";
			fullScreen = "全屏";
			about = "关于";
			speed = "旋转速度";
			loading = "正在加载...";
			loadingBigImages = "正在加载大图...";
			noAnimation = "没有动画";
			dataLoadFailed = "无法读取动画数据: ";
			branches = "分支动画";
		}
	}
}
